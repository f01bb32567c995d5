// The structure found in a channel message's plain text when it is shown: mentions, links,
// media links, emoji shortcodes, lines and line breaks.

/** The Spotify item kinds a link card can show. */
export type SpotifyItemType = 'track' | 'album' | 'playlist' | 'artist' | 'episode' | 'show';

/** One piece of a message, in text order. */
export type ContentToken =
  /** One line of text: never empty, never containing a line feed. */
  | { type: 'text'; value: string }
  | { type: 'break' }
  /** "@" followed by the public key as written. */
  | { type: 'mention'; value: string }
  /** The role name as written after "@". */
  | { type: 'role_mention'; value: string }
  /** The whole "@everyone" as written, in any letter case. */
  | { type: 'everyone_mention'; value: string }
  /** The link types carry the whole URL. */
  | { type: 'link'; value: string }
  | { type: 'image'; value: string }
  | { type: 'video'; value: string }
  | { type: 'youtube'; value: string; videoId: string }
  | { type: 'spotify'; value: string; spotifyType: SpotifyItemType; spotifyId: string }
  /** The shortcode name without its colons; whether it exists is decided when shown. */
  | { type: 'custom_emoji'; value: string };

export type ContentTokenType = ContentToken['type'];

/**
 * A replied-to message as a reply preview shows it: the loaded message whose id is the
 * reply's `replyToId`, or the copy the chat server embeds in `replyTo` when it is not loaded.
 */
export interface ReplyTarget {
  id: number;
  senderId: string;
  content: string;
  /** Absent means "text". */
  type?: 'text' | 'gif';
  deletedAt?: string;
}
