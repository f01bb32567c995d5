import { describe, expect, it } from 'vitest';
import { nameClashes } from './channelNames';

describe('nameClashes', () => {
  it.each([
    { name: 'General', existing: ['general', 'random'], clashes: true },
    { name: '  random  ', existing: ['general', 'Random'], clashes: true },
    { name: 'news', existing: ['general', 'random'], clashes: false },
    { name: '   ', existing: ['', 'general'], clashes: false },
    { name: 'gen', existing: ['general'], clashes: false },
    { name: 'ÉTÉ', existing: ['été'], clashes: true },
  ])('"$name" against $existing', ({ name, existing, clashes }) => {
    expect(nameClashes(name, existing)).toBe(clashes);
  });
});
