import { describe, expect, it } from 'vitest';
import { rowLook } from './rowStyle';

describe('rowLook', () => {
  it.each([
    ['nothing', {}, 'plain'],
    ['the pointer', { hovered: true }, 'hovered'],
    ['a mention, hovered', { mentionHighlight: true, hovered: true }, 'mention'],
    ['the reply target that mentions the viewer', { replyTarget: true, mentionHighlight: true }, 'reply-target'],
    ['a jump target that is also the reply target', { highlighted: true, replyTarget: true, hovered: true }, 'highlighted'],
  ])('%s', (_case, look, expected) => {
    expect(rowLook({ highlighted: false, replyTarget: false, mentionHighlight: false, hovered: false, ...look })).toBe(expected);
  });
});
