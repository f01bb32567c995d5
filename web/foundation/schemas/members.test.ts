import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { membersFromAnswer } from '../root/serverCaches';

const ROW = { publicKey: 'k1', username: 'ann', role: 'member', pfp: '/p.png', joinedAt: 5, nickname: 'A', customRoles: [] };
const MEMBER = {
  publicKey: 'k1',
  username: 'ann',
  nickname: 'A',
  status: 'online',
  avatarUrl: '/p.png',
  role: 'member',
  joinedAt: 5,
  customRoles: [],
  voiceBanned: false,
  chatBanned: false,
  timedOut: false,
  timeoutUntil: null,
  serverMuted: false,
  serverDeafened: false,
};

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

describe('membersFromAnswer', () => {
  it.each<[string, unknown, unknown]>([
    ['not a list', { members: [ROW] }, null],
    ['[null]', [null], []],
    ['junk elements', [1, 'k1', [], true], []],
    ['a fitting row', [ROW], [MEMBER]],
    ['a lone surrogate key drops the member', [{ ...ROW, publicKey: 'k\uD800' }], []],
    ['an object key drops the member', [{ ...ROW, publicKey: { k: 1 } }], []],
    ['no key reads as ""', [{ username: 'ann' }], [{ ...MEMBER, publicKey: '', nickname: null, avatarUrl: undefined, joinedAt: null }]],
    [
      'an object name, role and nickname read as not sent',
      [{ ...ROW, username: { first: 'a' }, role: ['admin'], nickname: { n: 1 }, pfp: { src: 1 } }],
      [{ ...MEMBER, username: 'Unknown', role: 'member', nickname: null, avatarUrl: undefined }],
    ],
    [
      'junk custom roles are dropped',
      [{ ...ROW, customRoles: [null, { id: 3, name: 'Mods', color: '#ff0000' }, { id: {}, name: 'x' }, 'admin'] }],
      [{ ...MEMBER, customRoles: [{ id: '3', name: 'Mods', color: '#ff0000' }] }],
    ],
    ['custom roles that are no list read as none', [{ ...ROW, customRoles: { id: 1 } }], [MEMBER]],
    ['a timeout time that is no text reads as none', [{ ...ROW, timedOut: true, timeoutUntil: { at: 1 } }], [{ ...MEMBER, timedOut: true }]],
  ])('%s', (_name, answer, expected) => {
    expect(membersFromAnswer(answer)).toEqual(expected);
  });

  it('goes through a huge list, keeping what fits', () => {
    const answer = Array.from({ length: 30_000 }, (_, i) => (i % 3 === 0 ? { ...ROW, publicKey: `k${i}` } : [i]));
    expect(membersFromAnswer(answer)).toHaveLength(10_000);
  });
});
