import { describe, expect, it } from 'vitest';
import { boundedText, boundedTextLine, hiddenTextNote } from './textBounds';

describe('boundedText', () => {
  it.each<[string, string, number, { text: string; hidden: number }]>([
    ['a text within the bound', 'abc', 3, { text: 'abc', hidden: 0 }],
    ['a text one past it', 'abcd', 3, { text: 'abc', hidden: 1 }],
    ['a character of two code units across the edge stays whole or goes whole', 'ab😀c', 3, { text: 'ab', hidden: 3 }],
    ['one that ends at the edge', 'a😀cd', 3, { text: 'a😀', hidden: 2 }],
  ])('%s', (_case, text, max, expected) => {
    expect(boundedText(text, max)).toEqual(expected);
  });

  it('says how much was left out', () => {
    expect(hiddenTextNote(1_044_576)).toBe('… 1,044,576 more characters not shown');
    expect(boundedTextLine('abcdef', 2)).toBe('ab … 4 more characters not shown');
    expect(boundedTextLine('ab', 2)).toBe('ab');
  });
});
