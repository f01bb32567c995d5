import { describe, expect, it } from 'vitest';
import { EMOJI_CATEGORIES } from './emojiCategories';
import { EMOJI_ALIASES, EMOJI_SHORTCODES } from './emojiShortcodeTable';
import { lookupEmojiShortcode, suggestEmojiShortcodes } from './emojiShortcodes';

describe('emoji tables', () => {
  it('hold 402 shortcodes, 28 aliases and 140 categorised emojis', () => {
    expect(Object.keys(EMOJI_SHORTCODES)).toHaveLength(402);
    expect(Object.keys(EMOJI_ALIASES)).toHaveLength(28);
    expect(EMOJI_CATEGORIES.map((c) => [c.label, c.emojis.length])).toEqual([
      ['Smileys', 40],
      ['Gestures', 20],
      ['Hearts', 20],
      ['Gaming', 20],
      ['Animals', 20],
      ['Objects', 20],
    ]);
  });

  it('use only a-z, 0-9 and "_" in names, and no alias repeats a shortcode', () => {
    const names = [...Object.keys(EMOJI_SHORTCODES), ...Object.keys(EMOJI_ALIASES)];
    expect(names.filter((n) => !/^[a-z0-9_]+$/.test(n))).toEqual([]);
    expect(Object.keys(EMOJI_ALIASES).filter((n) => n in EMOJI_SHORTCODES)).toEqual([]);
  });

  it('give every alias a shortcode name or an emoji as its target', () => {
    const dangling = Object.entries(EMOJI_ALIASES).filter(
      ([, target]) => /^[a-z0-9_]+$/.test(target) && !(target in EMOJI_SHORTCODES),
    );
    expect(dangling).toEqual([]);
  });
});

describe('lookupEmojiShortcode', () => {
  it.each([
    ['thumbsup', '👍'],
    ['THUMBSUP', '👍'],
    ['Thumbs-Up', undefined],
    ['thumbs_up', undefined],
    ['lol', '😂'],
    ['mindblown', '🤯'],
    ['facepalm', '🤦'],
    ['shrug', '🤷'],
    ['heart', '❤️'],
    ['pout', '😡'],
    ['Sweat Smile', '😅'],
    ['sweat😀smile', '😅'],
    ['point_up_2', '👆'],
    ['timer', '⏲️'],
    ['', undefined],
    ['nope', undefined],
  ])('%s -> %s', (name, emoji) => {
    expect(lookupEmojiShortcode(name)).toBe(emoji);
  });
});

describe('suggestEmojiShortcodes', () => {
  const names = (query: string, limit?: number) =>
    suggestEmojiShortcodes(query, limit).map((s) => s.name);

  it.each([
    ['empty query', '', undefined, []],
    ['one emoji under its first name', 'fir', undefined, ['first_place', 'fire_alt']],
    ['query is lower-cased', 'FIR', undefined, ['first_place', 'fire_alt']],
    [
      'aliases follow the shortcodes, then names only containing the query',
      'lo',
      undefined,
      [
        'lobster', 'lollipop', 'lock', 'lol', 'love', 'kissing_closed_eyes',
        'stuck_out_tongue_closed_eyes', 'exploding_head', 'yellow_heart', 'watermelon',
        'slot_machine', 'cloud', 'flower', 'sunflower', 'balloon', 'unlock', 'explosion',
        'arrows_counterclockwise', 'clock', 'hourglass_flowing',
      ],
    ],
    [
      'names that start with the query come first',
      'heart',
      undefined,
      [
        'heart_eyes', 'heart_hands', 'heart', 'heartbeat', 'heartpulse', 'heart_decoration',
        'smiling_face_with_hearts', 'kissing_heart', 'orange_heart', 'yellow_heart',
        'green_heart', 'blue_heart', 'purple_heart', 'black_heart', 'white_heart', 'brown_heart',
        'broken_heart', 'heavy_heart_exclamation', 'two_hearts', 'revolving_hearts',
      ],
    ],
    ['limit', 'heart', 3, ['heart_eyes', 'heart_hands', 'heart']],
    ['limit of zero', 'heart', 0, []],
    ['nothing matches', 'qqq', undefined, []],
  ])('%s', (_name, query, limit, expected) => {
    expect(names(query, limit)).toEqual(expected);
  });

  it('offers each emoji once, with its emoji', () => {
    const list = suggestEmojiShortcodes('o', 500);
    expect(new Set(list.map((s) => s.emoji)).size).toBe(list.length);
    expect(list.every((s) => lookupEmojiShortcode(s.name) === s.emoji)).toBe(true);
  });
});
