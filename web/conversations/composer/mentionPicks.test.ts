import { describe, expect, it } from 'vitest';
import {
  mentionTokenLengthAt,
  picksWithoutMentionAt,
  shortcodeTokenLengthAt,
  transformMentions,
  withMentionCompleted,
  withShortcodeCompleted,
  type MentionPick,
} from './mentionPicks';

const AL = 'A'.repeat(43);
const ALEX = 'X'.repeat(43);
const AL2 = 'B'.repeat(43);
const pick = (label: string, replacement = label): MentionPick => ({ label, replacement });

describe('transformMentions', () => {
  it.each<[string, string, MentionPick[], string]>([
    ['replaces a picked member by its key', 'hi @Al', [pick('Al', AL)], `hi @${AL}`],
    ['keeps roles and everyone as typed', '@Mods @everyone', [pick('Mods'), pick('everyone')], '@Mods @everyone'],
    ['does nothing without picks', 'hi @Al', [], 'hi @Al'],
    ['leaves a label inside a longer word alone', '@Alex and @Al', [pick('Al', AL)], `@Alex and @${AL}`],
    ['leaves "Al" without an at-sign alone', 'Al said @Alex', [pick('Al', AL), pick('Alex', ALEX)], `Al said @${ALEX}`],
    ['takes the longest label where labels overlap', '@Al B hi', [pick('Al', AL), pick('Al B', AL2)], `@${AL2} hi`],
    ['takes the longest label whatever the pick order', '@Al B hi', [pick('Al B', AL2), pick('Al', AL)], `@${AL2} hi`],
    ['leaves mentions inside e-mail addresses alone', 'mail bob@Al.com or @Al', [pick('Al', AL)], `mail bob@Al.com or @${AL}`],
    ['accepts punctuation after a mention', '@Al, @Al. (@Al)', [pick('Al', AL)], `@${AL}, @${AL}. (@${AL})`],
    ['leaves a label followed by a word character alone', '@Al_x @Al9', [pick('Al', AL)], '@Al_x @Al9'],
    ['matches letter case exactly', '@al', [pick('Al', AL)], '@al'],
    ['treats labels with special characters literally', '@a.b @aXb', [pick('a.b', AL)], `@${AL} @aXb`],
    ['keeps each pick of a shared label in order', '@Al then @Al', [pick('Al', AL), pick('Al', AL2)], `@${AL} then @${AL2}`],
    ['gives extra occurrences of a shared label the last pick', '@Al @Al @Al', [pick('Al', AL), pick('Al', AL2)], `@${AL} @${AL2} @${AL2}`],
    ['does not touch a key already in the text', `@${AL} @Al`, [pick('Al', ALEX)], `@${AL} @${ALEX}`],
  ])('%s', (_case, text, picks, expected) => {
    expect(transformMentions(text, picks)).toBe(expected);
  });
});

describe('mentionTokenLengthAt', () => {
  it.each<[string, string, number, MentionPick[], number]>([
    ['a picked mention ending at the caret', 'hi @Al', 6, [pick('Al', AL)], 3],
    ['the same text not picked', 'hi @Al', 6, [], 0],
    ['the caret after the blank', 'hi @Al ', 7, [pick('Al', AL)], 0],
    ['a mention inside a longer word', 'hi @Alex', 6, [pick('Al', AL)], 0],
    ['a mention right after a word character', 'bob@Al', 6, [pick('Al', AL)], 0],
    ['the longest label', 'x @Al B', 7, [pick('B'), pick('Al B', AL2)], 5],
    ['a label with a blank', '@Every Body', 11, [pick('Every Body', AL)], 11],
    ['the caret in the middle of the text', '@Al hi', 3, [pick('Al', AL)], 3],
  ])('%s', (_case, text, caret, picks, length) => {
    expect(mentionTokenLengthAt(text, caret, picks)).toBe(length);
  });
});

describe('picksWithoutMentionAt', () => {
  it.each<[string, string, number, string, MentionPick[], MentionPick[]]>([
    ['drops the only pick', '@Al', 0, 'Al', [pick('Al', AL)], []],
    ['drops the first of two picks of a shared label', '@Al @Al', 0, 'Al', [pick('Al', AL), pick('Al', AL2)], [pick('Al', AL2)]],
    ['drops the second of two picks of a shared label', '@Al @Al', 4, 'Al', [pick('Al', AL), pick('Al', AL2)], [pick('Al', AL)]],
    ['keeps picks of other labels', '@Mods @Al', 6, 'Al', [pick('Mods'), pick('Al', AL)], [pick('Mods')]],
    ['keeps the picks when the mention has no pick of its own', '@Al @Al', 4, 'Al', [pick('Al', AL)], [pick('Al', AL)]],
  ])('%s', (_case, text, start, label, picks, expected) => {
    expect(picksWithoutMentionAt(text, start, label, picks)).toEqual(expected);
  });
});

describe('shortcodeTokenLengthAt', () => {
  it.each([
    [':fire:', 6, 6],
    ['so :fire:', 9, 6],
    [':fire: x', 8, 0],
    [':fire', 5, 0],
    ['::', 2, 0],
    [':Fire:', 6, 0],
    [`:${'a'.repeat(32)}:`, 34, 34],
    [`:${'a'.repeat(33)}:`, 35, 0],
    ['a:b:c:', 6, 3],
    [':fire: x', 6, 6],
  ])('%j with the caret at %i: %i', (text, caret, length) => {
    expect(shortcodeTokenLengthAt(text, caret)).toBe(length);
  });
});

describe('completing the end of the text', () => {
  it.each([
    ['hi @', 'Al', 'hi @Al '],
    ['hi @al', 'Al', 'hi @Al '],
    ['a@b @ev', 'everyone', 'a@b @everyone '],
  ])('a mention: %j + %j -> %j', (text, label, expected) => {
    expect(withMentionCompleted(text, label)).toBe(expected);
  });

  it.each([
    ['so :fi', 'fire', 'so :fire: '],
    ['12:30', 'thirty', '12:thirty: '],
  ])('a shortcode: %j + %j -> %j', (text, name, expected) => {
    expect(withShortcodeCompleted(text, name)).toBe(expected);
  });
});
