import { describe, expect, it } from 'vitest';
import { presenceDotColor } from './PresenceDot';

describe('presenceDotColor', () => {
  it.each([
    ['online', /green/],
    ['away', /yellow/],
    ['do_not_disturb', /red/],
    ['invisible', /^transparent$/],
    ['offline', /gray/],
    ['busy', /gray/],
    ['toString', /gray/],
  ])('%s', (status, colour) => {
    expect(presenceDotColor(status)).toMatch(colour);
  });
});
