import { describe, expect, it } from 'vitest';
import type { ServerMember } from '../../foundation/model';
import { focusedStream, participantBadge, shareTiles } from './channelViewModel';

const member = (username: string, extra: Partial<ServerMember> = {}) =>
  ({ publicKey: `key-${username}`, username, nickname: null, serverMuted: false, serverDeafened: false, ...extra }) as ServerMember;

describe('participantBadge', () => {
  const members = [
    member('ann'),
    member('bob', { serverMuted: true }),
    member('cy', { serverDeafened: true }),
    member('dee', { nickname: 'Dee D' }),
  ];
  it.each<[string, string, { muted: string[]; deafened: string[] } | undefined, string]>([
    ['nothing', 'ann', undefined, 'none'],
    ['own mute', 'ann', { muted: ['ann'], deafened: [] }, 'mic, own'],
    ['own deafen', 'ann', { muted: ['ann'], deafened: ['ann'] }, 'speaker, own'],
    ['server mute with empty lists', 'bob', { muted: [], deafened: [] }, 'mic, server'],
    ['server deafen with empty lists', 'cy', undefined, 'speaker, server'],
    ['nickname matched', 'Dee D', { muted: ['Dee D'], deafened: [] }, 'mic, own'],
    ['no member record, not listed', 'ghost', undefined, 'none'],
    ['no member record, listed', 'ghost', { muted: [], deafened: ['ghost'] }, 'speaker, own'],
  ])('%s', (_name, identity, lists, expected) => {
    const badge = participantBadge(identity, members, lists);
    const text = badge.shown ? `${badge.deafened ? 'speaker' : 'mic'}, ${badge.imposed ? 'server' : 'own'}` : 'none';
    expect(text).toBe(expected);
  });
});

describe('share tiles and focus', () => {
  const own = { id: 'own' } as MediaStream;
  const bobs = { id: 'bob' } as MediaStream;
  const remote = new Map([['bob', bobs]]);

  it('puts the own share first', () => {
    expect(shareTiles(own, remote).map((t) => [t.identity, t.label, t.isOwn])).toEqual([
      ['__local__', 'You (sharing)', true],
      ['bob', 'bob', false],
    ]);
    expect(shareTiles(null, new Map())).toEqual([]);
  });

  it.each([
    [null, own, null],
    ['__local__', own, own],
    ['__local__', null, null],
    ['bob', null, bobs],
    ['cy', own, null],
  ] as const)('focus %s finds %s', (focus, local, expected) => {
    expect(focusedStream(focus, local, remote)).toBe(expected);
  });
});
