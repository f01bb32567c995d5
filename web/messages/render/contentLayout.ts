// How a message's tokens are laid out: the inline line group, the copy buttons of its links, and
// the row of media under the text, each media token with the way it may be loaded.

import type { MessagePart } from '../content/fencedCode';
import { tokenizeMessageContent, type ContentToken } from '../content/messageTokens';
import type { SpotifyItemType } from '../content/mediaLinks';
import { uploadStorePath } from '../media/mediaAddress';

/** A character that may start Markdown; lines without one are shown as plain text. */
export const MARKDOWN_TRIGGER_PATTERN = /[*_`~#[>\\]/;

export function hasMarkdownTrigger(text: string): boolean {
  return MARKDOWN_TRIGGER_PATTERN.test(text);
}

/** A fenced code block's lines, shown together as one block. */
export interface CodeBlockPiece {
  type: 'code_block';
  language: string;
  code: string;
}

/** A message in reading order: the tokens of its text, and its code blocks where they stand. */
export type MessagePiece = ContentToken | CodeBlockPiece;

export type InlineToken =
  | Extract<ContentToken, { type: 'text' | 'break' | 'mention' | 'role_mention' | 'everyone_mention' | 'link' | 'custom_emoji' }>
  | CodeBlockPiece;
type MediaToken = Extract<ContentToken, { type: 'image' | 'video' | 'youtube' | 'spotify' }>;

export type MediaItem =
  /** A file of this server's upload store, fetched with the session token. */
  | { kind: 'upload-image'; url: string }
  /** Any other picture: fetched by the server's image proxy. */
  | { kind: 'proxied-image'; url: string }
  | { kind: 'upload-video'; url: string }
  /** A video elsewhere is not loaded by the program; it is offered as a link to open. */
  | { kind: 'outside-video'; url: string }
  | { kind: 'youtube'; url: string; videoId: string }
  | { kind: 'spotify'; url: string; spotifyType: SpotifyItemType };

export interface ContentLayout {
  inline: InlineToken[];
  /** Every "link" token's URL, in order. */
  links: string[];
  media: MediaItem[];
}

/** The message's text parts tokenised, its code blocks kept whole. */
export function messagePieces(parts: readonly MessagePart[], roleNames: readonly string[]): MessagePiece[] {
  const pieces: MessagePiece[] = [];
  for (const part of parts) {
    if (part.kind === 'code') pieces.push({ type: 'code_block', language: part.language, code: part.code });
    else for (const token of tokenizeMessageContent(part.text, roleNames)) pieces.push(token);
  }
  return pieces;
}

function isMediaToken(token: MessagePiece): token is MediaToken {
  return token.type === 'image' || token.type === 'video' || token.type === 'youtube' || token.type === 'spotify';
}

export function mediaItem(token: MediaToken, serverUrl: string): MediaItem {
  switch (token.type) {
    case 'image':
      return { kind: uploadStorePath(serverUrl, token.value) === null ? 'proxied-image' : 'upload-image', url: token.value };
    case 'video':
      return { kind: uploadStorePath(serverUrl, token.value) === null ? 'outside-video' : 'upload-video', url: token.value };
    case 'youtube':
      return { kind: 'youtube', url: token.value, videoId: token.videoId };
    case 'spotify':
      return { kind: 'spotify', url: token.value, spotifyType: token.spotifyType };
  }
}

export function layoutContent(tokens: readonly MessagePiece[], serverUrl: string): ContentLayout {
  const layout: ContentLayout = { inline: [], links: [], media: [] };
  for (const token of tokens) {
    if (isMediaToken(token)) {
      layout.media.push(mediaItem(token, serverUrl));
      continue;
    }
    layout.inline.push(token);
    if (token.type === 'link') layout.links.push(token.value);
  }
  return layout;
}
