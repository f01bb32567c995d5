import { describe, expect, it } from 'vitest';
import { serverInitials } from './serverInitials';

describe('serverInitials', () => {
  it.each([
    ['Alpha Beta Gamma', 'AB'],
    ['solo', 'S'],
    ['  gaming   night ', 'GN'],
    ['über cool', 'ÜC'],
    ['🎮 club', '🎮C'],
    ['', ''],
  ])('%j -> %j', (name, expected) => {
    expect(serverInitials(name)).toBe(expected);
  });
});
