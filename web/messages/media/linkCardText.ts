// Texts of the music link card.

import type { SpotifyItemType } from '../content/messageTokens';

export const SPOTIFY_TYPE_LABELS: Record<SpotifyItemType, string> = {
  track: 'Track',
  album: 'Album',
  playlist: 'Playlist',
  artist: 'Artist',
  episode: 'Episode',
  show: 'Podcast',
};

/** The label of an item type; "Spotify" for a type the table does not know. */
export function spotifyTypeLabel(type: string): string {
  return Object.hasOwn(SPOTIFY_TYPE_LABELS, type) ? SPOTIFY_TYPE_LABELS[type as SpotifyItemType] : 'Spotify';
}
