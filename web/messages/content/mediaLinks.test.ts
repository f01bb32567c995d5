import { describe, expect, it } from 'vitest';
import { normalizeMediaLinks, parseSpotifyLink, parseYouTubeVideoId } from './mediaLinks';

const ID = 'dQw4w9WgXcQ';
const SP = '4uLU6hMCjMI75M1A2tKUQC';

describe('parseYouTubeVideoId', () => {
  it.each([
    [`https://www.youtube.com/watch?v=${ID}`, ID],
    [`https://youtube.com/watch?v=${ID}&list=PL1`, ID],
    [`https://m.youtube.com/watch?feature=share&v=${ID}`, ID],
    [`https://music.youtube.com/watch?v=${ID}`, ID],
    [`https://WWW.YouTube.COM/watch?v=${ID}`, ID],
    [`https://youtu.be/${ID}`, ID],
    [`https://youtu.be/${ID}?t=42`, ID],
    [`https://youtu.be/${ID}/extra`, ID],
    [`https://www.youtube.com/shorts/${ID}`, ID],
    [`https://www.youtube.com/shorts/${ID}?feature=share`, ID],
    [`https://www.youtube.com/shorts/${ID}/`, ID],
    [`https://www.youtube.com/embed/${ID}`, ID],
    [`https://www.youtube.com/embed/${ID}.`, ID],
    // Twelve id characters are not an id with a tail.
    [`https://www.youtube.com/shorts/${ID}x`, null],
    [`https://www.youtube.com/embed/${ID}-`, null],
    [`https://www.youtube.com/shorts/${ID.slice(0, 10)}`, null],
    [`https://www.youtube.com/watch?v=${ID.slice(0, 10)}`, null],
    [`https://www.youtube.com/watch?v=${ID}x`, null],
    [`https://www.youtube.com/watch/?v=${ID}`, null],
    [`https://www.youtube.com/watch`, null],
    [`https://www.youtube.com/live/${ID}`, null],
    [`https://youtu.be/${ID}.`, null],
    [`https://youtu.be/watch?v=${ID}`, null],
    [`https://gaming.youtube.com/watch?v=${ID}`, null],
    [`https://example.com/watch?v=${ID}`, null],
    ['not a url', null],
    ['', null],
  ])('%s -> %s', (input, expected) => {
    expect(parseYouTubeVideoId(input)).toBe(expected);
  });
});

describe('parseSpotifyLink', () => {
  it.each([
    [`https://open.spotify.com/track/${SP}`, { type: 'track', id: SP }],
    [`https://play.spotify.com/album/${SP}?si=abc`, { type: 'album', id: SP }],
    [`https://open.spotify.com/intl-pt-br/album/${SP}`, { type: 'album', id: SP }],
    [`https://open.spotify.com/INTL-DE/playlist/${SP}/more`, { type: 'playlist', id: SP }],
    [`https://open.spotify.com//artist//${SP}`, { type: 'artist', id: SP }],
    [`https://open.spotify.com/episode/${SP}`, { type: 'episode', id: SP }],
    [`https://open.spotify.com/show/${SP}`, { type: 'show', id: SP }],
    [`https://open.spotify.com/Track/${SP}`, null],
    [`https://open.spotify.com/user/${SP}`, null],
    [`https://open.spotify.com/track/${SP.slice(1)}`, null],
    [`https://open.spotify.com/track/${SP}_`, null],
    [`https://open.spotify.com/intl-ptb/track/${SP}`, null],
    [`https://open.spotify.com/track`, null],
    [`https://spotify.com/track/${SP}`, null],
    ['spotify:track:x', null],
    ['%%%', null],
  ])('%s', (input, expected) => {
    expect(parseSpotifyLink(input)).toEqual(expected);
  });
});

describe('normalizeMediaLinks', () => {
  const watch = `https://www.youtube.com/watch?v=${ID}`;
  it.each([
    ['short link with a start time', `look https://youtu.be/${ID}?t=42 ok`, `look ${watch}&t=42 ok`],
    ['watch link drops other parameters', `https://m.youtube.com/watch?v=${ID}&list=PL1`, watch],
    ['start used when there is no t', `https://www.youtube.com/embed/${ID}?start=90`, `${watch}&t=90`],
    ['t wins over start', `https://youtu.be/${ID}?start=90&t=1m5s`, `${watch}&t=1m5s`],
    ['empty t is dropped, start is not consulted', `https://youtu.be/${ID}?t=&start=9`, watch],
    ['start time is URL-encoded', `https://youtu.be/${ID}?t=1%202`, `${watch}&t=1%202`],
    ['shorts', `https://youtube.com/shorts/${ID}`, watch],
    ['spotify with a locale', `https://play.spotify.com/intl-pt-br/album/${SP}?si=x`, `https://open.spotify.com/album/${SP}`],
    ['spotify keeps a whole-second t', `https://open.spotify.com/episode/${SP}?t=75`, `https://open.spotify.com/episode/${SP}?t=75`],
    ['spotify drops a t of 1m', `https://open.spotify.com/track/${SP}?t=1m`, `https://open.spotify.com/track/${SP}`],
    ['other links stay', 'https://x.com/a?t=1 and http:// hi', 'https://x.com/a?t=1 and http:// hi'],
    ['unrecognised video link stays', `https://youtu.be/${ID}.`, `https://youtu.be/${ID}.`],
    [
      'several links',
      `a https://youtu.be/${ID}\nb https://open.spotify.com/track/${SP}`,
      `a ${watch}\nb https://open.spotify.com/track/${SP}`,
    ],
    ['no links', 'plain', 'plain'],
  ])('%s', (_name, input, expected) => {
    expect(normalizeMediaLinks(input)).toBe(expected);
  });
});
