// A message's text as the user sees it: lines with a little Markdown, mention chips, emojis,
// links that open only after asking, and the message's pictures, videos and link cards below.

import { memo, useCallback, useMemo, useState, type CSSProperties, type ReactNode } from 'react';
import { useAppStore } from '../../foundation/store/appStore';
import type { CustomEmoji, Identity, Role } from '../../foundation/model';
import { boundedText, hiddenTextNote } from '../../foundation/textBounds';
import { isEmojiOnlyMessage } from '../content/emojiOnly';
import { splitFencedCode } from '../content/fencedCode';
import { useMentionsMe } from '../content/mentionsMe';
import type { ContentToken } from '../content/messageTokens';
import { lookupEmojiShortcode } from '../emoji/emojiShortcodes';
import { AuthedImage, MEDIA_MAX_HEIGHT } from '../media/AuthedImage';
import { AuthedVideo } from '../media/AuthedVideo';
import { CopyLinkButton } from '../media/CopyLinkButton';
import { ExternalLinkDialog } from '../media/ExternalLinkDialog';
import { ImageViewer } from '../media/ImageViewer';
import { serverAssetUrl } from '../media/mediaAddress';
import { ProxiedImage } from '../media/ProxiedImage';
import { SpotifyEmbed } from '../media/SpotifyEmbed';
import { YouTubeEmbed } from '../media/YouTubeEmbed';
import { COLOR, FONT_SIZE } from '../../ui';
import { hasMarkdownTrigger, layoutContent, messagePieces, type InlineToken, type MediaItem } from './contentLayout';
import { FencedCodeBlock, MarkdownLine } from './MarkdownLine';
import { tokensWithinMarkdownBudget } from './markdownBudget';
import './messageContent.css';
import { EveryoneMentionChip, MentionChip, RoleMentionChip } from './MentionChips';
import { roleMentionColor } from './roleColor';

export interface MessageContentProps {
  content: string;
  serverUrl: string;
  identity: Pick<Identity, 'publicKey' | 'username'>;
  fontWeight?: CSSProperties['fontWeight'];
  /** The compact form of system lines: no full width, no inner space, no right margin. */
  inline?: boolean;
  highlightMention?: boolean;
  /**
   * "never": nothing of the message is fetched by itself. Pictures, videos and link cards show as
   * links that open only when the user asks, custom emojis by name, and a mention of someone who is
   * no member is not looked up, so a server that carries messages it cannot read (a direct-message
   * relay) learns nothing from what the view loads.
   */
  loadMedia?: 'auto' | 'never';
}

const NO_ROLES: Role[] = [];
const NO_EMOJIS: CustomEmoji[] = [];

/** Drawn again only when its inputs change (a message list holds many of these). */
export const MessageContent = memo(function MessageContent({
  content,
  serverUrl,
  identity,
  fontWeight,
  inline = false,
  highlightMention = true,
  loadMedia = 'auto',
}: MessageContentProps) {
  const roles = useAppStore((s) => s.roles[serverUrl]) ?? NO_ROLES;
  const customEmojis = useAppStore((s) => s.customEmojis[serverUrl]?.list) ?? NO_EMOJIS;
  const roleNames = useMemo(() => roles.map((r) => r.name), [roles]);
  // A text past a server's own limit is cut (with a note) before anything of it is read.
  const shown = useMemo(() => boundedText(content), [content]);
  const parts = useMemo(() => splitFencedCode(shown.text), [shown.text]);
  const pieces = useMemo(() => messagePieces(parts, roleNames), [parts, roleNames]);
  const tokens = useMemo(() => pieces.filter((piece): piece is ContentToken => piece.type !== 'code_block'), [pieces]);
  const layout = useMemo(() => layoutContent(pieces, serverUrl), [pieces, serverUrl]);
  const markdownTokens = useMemo(() => tokensWithinMarkdownBudget(layout.inline), [layout]);
  const emojiOnly = useMemo(
    () => tokens.length === pieces.length && isEmojiOnlyMessage(tokens, customEmojis),
    [tokens, pieces, customEmojis],
  );
  const mentionsMe = useMentionsMe(tokens, serverUrl, identity);

  const [pendingLink, setPendingLink] = useState<string | null>(null);
  const [viewerUrl, setViewerUrl] = useState<string | null>(null);
  const askToOpen = useCallback((url: string) => setPendingLink(url), []);
  // A page draws dozens of rows and few ever open a link or a picture: mount the dialog and the
  // viewer on first use only, then keep them so that closing still plays the sheet's motion.
  const linkDialogUsed = useStaysTrue(pendingLink !== null);
  const viewerUsed = useStaysTrue(viewerUrl !== null);

  const highlighted = highlightMention && mentionsMe;
  const singleLink = layout.links.length === 1;
  const loadsMedia = loadMedia === 'auto';

  const inlineItem = (token: InlineToken, index: number): ReactNode => {
    switch (token.type) {
      case 'break':
        // Full width and no height: what follows starts a new line.
        return <span key={index} data-line-break="" style={{ display: 'block', height: 0 }} />;
      case 'code_block':
        return <FencedCodeBlock key={index} language={token.language} code={token.code} />;
      case 'mention':
        return (
          <MentionChip key={index} publicKey={token.value.slice(1)} serverUrl={serverUrl} identity={identity} lookUpProfile={loadsMedia} />
        );
      case 'role_mention':
        return <RoleMentionChip key={index} name={token.value} color={roleMentionColor(roles, token.value)} />;
      case 'everyone_mention':
        return <EveryoneMentionChip key={index} />;
      case 'custom_emoji':
        return (
          <Shortcode
            key={index}
            name={token.value}
            serverUrl={serverUrl}
            customEmojis={loadsMedia ? customEmojis : NO_EMOJIS}
            large={emojiOnly}
          />
        );
      case 'link':
        return (
          <span key={index}>
            <LinkText url={token.value} fontWeight={fontWeight} onPress={askToOpen} />
            {singleLink && <CopyLinkButton url={token.value} />}
          </span>
        );
      case 'text':
        if (index < markdownTokens && hasMarkdownTrigger(token.value)) {
          return (
            <MarkdownLine
              key={index}
              text={token.value}
              serverUrl={serverUrl}
              fontWeight={fontWeight}
              onOpenLink={askToOpen}
              loadImages={loadsMedia}
            />
          );
        }
        return (
          <span
            key={index}
            className={emojiOnly ? 'vostral-content__text vostral-content__text--large' : 'vostral-content__text'}
            style={fontWeight === undefined ? undefined : { fontWeight }}
          >
            {token.value}
          </span>
        );
    }
  };

  const mediaItem = (item: MediaItem, index: number): ReactNode => {
    if (!loadsMedia) return <LinkText key={index} url={item.url} fontWeight={fontWeight} onPress={askToOpen} />;
    switch (item.kind) {
      case 'youtube':
        return <YouTubeEmbed key={index} videoId={item.videoId} url={item.url} serverUrl={serverUrl} onPress={askToOpen} />;
      case 'spotify':
        return (
          <SpotifyEmbed key={index} url={item.url} spotifyType={item.spotifyType} serverUrl={serverUrl} onPress={askToOpen} />
        );
      case 'upload-image':
        return <AuthedImage key={index} src={item.url} serverUrl={serverUrl} onClick={setViewerUrl} />;
      case 'proxied-image':
        return (
          <ProxiedImage
            key={index}
            serverUrl={serverUrl}
            imageUrl={item.url}
            onClick={() => setViewerUrl(item.url)}
            style={{ display: 'block', maxWidth: '100%', maxHeight: MEDIA_MAX_HEIGHT, borderRadius: 5, objectFit: 'contain', cursor: 'pointer' }}
          />
        );
      case 'upload-video':
        return <AuthedVideo key={index} src={item.url} serverUrl={serverUrl} />;
      case 'outside-video':
        return <LinkText key={index} url={item.url} fontWeight={fontWeight} onPress={askToOpen} />;
    }
  };

  return (
    <div
      data-message-content=""
      data-mentions-me={highlighted ? '' : undefined}
      className={inline ? 'vostral-content vostral-content--inline' : 'vostral-content'}
      style={highlighted ? { background: COLOR.lightYellow, borderLeft: `3px solid ${COLOR.yellow}` } : undefined}
    >
      {/* One flow of lines, as text flows: chips, emojis and words wrap word by word. */}
      <div data-content-lines="" className="vostral-content__lines">
        {layout.inline.map(inlineItem)}
      </div>
      {shown.hidden > 0 && (
        <div data-content-cut="" style={{ color: COLOR.muted, fontSize: FONT_SIZE[2], fontStyle: 'italic' }}>
          {hiddenTextNote(shown.hidden)}
        </div>
      )}
      {layout.links.length > 1 && (
        <div style={{ display: 'flex', flexWrap: 'wrap', gap: 4, marginTop: 2 }}>
          {layout.links.map((url, index) => (
            <CopyLinkButton key={index} url={url} size={13} />
          ))}
        </div>
      )}
      {layout.media.length > 0 && (
        <div data-media-row="" style={{ display: 'flex', flexWrap: 'wrap', gap: 8, marginTop: 4 }}>
          {layout.media.map(mediaItem)}
        </div>
      )}
      {linkDialogUsed && <ExternalLinkDialog url={pendingLink} onClose={() => setPendingLink(null)} />}
      {viewerUsed && <ImageViewer url={viewerUrl} serverUrl={serverUrl} onClose={() => setViewerUrl(null)} />}
    </div>
  );
});

/** True from the first render where `value` is true on. */
function useStaysTrue(value: boolean): boolean {
  const [seen, setSeen] = useState(value);
  if (value && !seen) setSeen(true);
  return seen || value;
}

function LinkText({
  url,
  fontWeight,
  onPress,
}: {
  url: string;
  fontWeight: CSSProperties['fontWeight'];
  onPress: (url: string) => void;
}) {
  return (
    <span
      role="link"
      tabIndex={0}
      data-link-url={url}
      onClick={() => onPress(url)}
      onKeyDown={(event) => {
        if (event.key === 'Enter') onPress(url);
      }}
      style={{
        color: COLOR.link,
        textDecoration: 'underline',
        cursor: 'pointer',
        fontSize: FONT_SIZE[3],
        fontWeight,
        overflowWrap: 'anywhere',
        minWidth: 0,
      }}
    >
      {url}
    </span>
  );
}

function Shortcode({
  name,
  serverUrl,
  customEmojis,
  large,
}: {
  name: string;
  serverUrl: string;
  customEmojis: readonly CustomEmoji[];
  large: boolean;
}) {
  const custom = customEmojis.find((emoji) => emoji.name === name);
  const address = custom ? serverAssetUrl(serverUrl, custom.url) : null;
  if (address !== null) {
    const size = large ? 40 : 20;
    return (
      <img src={address} alt={`:${name}:`} width={size} height={size} style={{ objectFit: 'contain', verticalAlign: 'middle', margin: '0 1px' }} />
    );
  }
  const emoji = lookupEmojiShortcode(name);
  if (emoji !== undefined) return <span style={{ fontSize: large ? FONT_SIZE[10] : FONT_SIZE[4] }}>{emoji}</span>;
  return <span style={{ fontSize: FONT_SIZE[3] }}>:{name}:</span>;
}
