// One reaction under a message: its emoji and count; pressing it adds or takes back the viewer's
// reaction, and the tip says who reacted.

import { Tooltip } from '@mantine/core';
import { useAppStore } from '../../../foundation/store/appStore';
import type { CustomEmoji, Reaction } from '../../../foundation/model';
import { serverAssetUrl } from '../../media/mediaAddress';
import { customEmojiOf, reactionTipText } from './reactionText';

export interface ReactionChipProps {
  reaction: Reaction;
  isMine: boolean;
  onReact: (emoji: string) => void;
  serverUrl: string;
}

const NO_EMOJIS: CustomEmoji[] = [];

export function ReactionChip({ reaction, isMine, onReact, serverUrl }: ReactionChipProps) {
  const customEmojis = useAppStore((s) => s.customEmojis[serverUrl]?.list) ?? NO_EMOJIS;
  const members = useAppStore((s) => s.members[serverUrl]);
  const custom = customEmojiOf(reaction.emoji, customEmojis);
  const image = custom ? serverAssetUrl(serverUrl, custom.url) : null;

  return (
    <Tooltip label={reactionTipText(reaction, members)} position="top" withArrow>
      <button
        type="button"
        data-reaction={reaction.emoji}
        aria-pressed={isMine}
        onClick={() => onReact(reaction.emoji)}
        style={{
          display: 'inline-flex',
          alignItems: 'center',
          gap: 4,
          padding: '1px 6px',
          borderRadius: 7,
          border: `1px solid ${isMine ? 'rgba(88,101,242,0.8)' : 'rgba(255,255,255,0.12)'}`,
          background: isMine ? 'rgba(88,101,242,0.2)' : 'rgba(255,255,255,0.06)',
          cursor: 'pointer',
          userSelect: 'none',
          WebkitUserSelect: 'none',
        }}
      >
        {image !== null ? (
          <img src={image} alt={reaction.emoji} width={20} height={20} style={{ objectFit: 'contain' }} />
        ) : (
          <span style={{ fontSize: 18, lineHeight: '22px' }}>{reaction.emoji}</span>
        )}
        <span style={{ fontSize: 12, fontWeight: 600, color: isMine ? '#818cf8' : '#9ca3af' }}>{reaction.count}</span>
      </button>
    </Tooltip>
  );
}
