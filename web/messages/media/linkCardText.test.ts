import { expect, it } from 'vitest';
import { spotifyTypeLabel } from './linkCardText';

it.each([
  ['track', 'Track'],
  ['album', 'Album'],
  ['playlist', 'Playlist'],
  ['artist', 'Artist'],
  ['episode', 'Episode'],
  ['show', 'Podcast'],
  ['user', 'Spotify'],
  ['toString', 'Spotify'],
  ['', 'Spotify'],
])('the label of %j is %j', (type, label) => {
  expect(spotifyTypeLabel(type)).toBe(label);
});
