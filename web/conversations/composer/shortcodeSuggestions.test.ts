import { describe, expect, it } from 'vitest';
import { buildShortcodeSuggestions } from './shortcodeSuggestions';

const SERVER = 'https://chat.example.com';
const emoji = (name: string, url = `/emojis/${name}.png`) => ({ id: name, name, url });
const CUSTOM = [emoji('party30'), emoji('blob30'), emoji('30days'), emoji('Fire_Cat'), emoji('sneaky', 'https://elsewhere.test/x.png')];

describe('buildShortcodeSuggestions', () => {
  it.each([
    // Custom names starting with the query come first, then those containing it, then standard ones.
    ['30', ['30days', 'party30', 'blob30']],
    ['fire', ['Fire_Cat', 'fire_alt']],
    ['fir', ['Fire_Cat', 'first_place', 'fire_alt']],
    ['sneaky', []],
    ['qqq', []],
  ])('%j offers %j', (query, names) => {
    expect(buildShortcodeSuggestions(query, CUSTOM, SERVER).map((row) => row.name)).toEqual(names);
  });

  it('gives custom emojis their address on the server and standard ones their emoji', () => {
    expect(buildShortcodeSuggestions('fire', CUSTOM, SERVER)).toEqual([
      { name: 'Fire_Cat', imageUrl: `${SERVER}/emojis/Fire_Cat.png` },
      { name: 'fire_alt', emoji: '🔥' },
    ]);
  });

  it('holds at most 20 rows, custom ones first', () => {
    const many = Array.from({ length: 15 }, (_, i) => emoji(`heart${i}`));
    const rows = buildShortcodeSuggestions('heart', many, SERVER);
    expect(rows).toHaveLength(20);
    expect(rows.slice(0, 15).every((row) => 'imageUrl' in row)).toBe(true);
    expect(rows[15]).toEqual({ name: 'heart_eyes', emoji: '😍' });
  });
});
