import { describe, expect, it } from 'vitest';
import { showsHeader } from './headerRule';

const at = (senderId: string, timestamp: string) => ({ senderId, timestamp });

describe('showsHeader', () => {
  it.each([
    ['the first rendered row', at('a', '2024-01-01T10:00:00.000Z'), undefined, true],
    ['the same sender right after', at('a', '2024-01-01T10:00:01.000Z'), at('a', '2024-01-01T10:00:00.000Z'), false],
    ['the same sender exactly 300,000 ms later', at('a', '2024-01-01T10:05:00.000Z'), at('a', '2024-01-01T10:00:00.000Z'), false],
    ['the same sender 300,001 ms later', at('a', '2024-01-01T10:05:00.001Z'), at('a', '2024-01-01T10:00:00.000Z'), true],
    ['another sender at the same time', at('b', '2024-01-01T10:00:00.000Z'), at('a', '2024-01-01T10:00:00.000Z'), true],
    ['a system line after a member', at('SERVER', '2024-01-01T10:00:00.000Z'), at('a', '2024-01-01T10:00:00.000Z'), true],
    ['the same sender earlier than the row above', at('a', '2024-01-01T09:00:00.000Z'), at('a', '2024-01-01T10:00:00.000Z'), false],
    ['the same sender with an unreadable time', at('a', 'garbage'), at('a', '2024-01-01T10:00:00.000Z'), false],
  ])('%s', (_case, message, previous, expected) => {
    expect(showsHeader(message, previous)).toBe(expected);
  });
});
