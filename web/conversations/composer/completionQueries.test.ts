import { describe, expect, it } from 'vitest';
import { completionQueries } from './completionQueries';

describe('completionQueries', () => {
  it.each([
    ['', null, null],
    ['@', '', null],
    ['hi @', '', null],
    ['hi @ev', 'ev', null],
    ['hi @Al_9', 'Al_9', null],
    ['mail bob@ex', 'ex', null],
    ['@al and more', null, null],
    ['@al ', null, null],
    ['@al-', null, null],
    ['at 12:30', null, '30'],
    [':fire', null, 'fire'],
    [':', null, null],
    ['a :Fire', null, null],
    [':fire:', null, null],
    ['@ev:fi', null, 'fi'],
    [':fi @x', 'x', null],
    ['é@', '', null],
  ])('%j gives mention %j and shortcode %j', (text, mentionQuery, emojiQuery) => {
    expect(completionQueries(text)).toEqual({ mentionQuery, emojiQuery });
  });
});
