import { describe, expect, it } from 'vitest';
import {
  friendStateOf,
  inVoiceByName,
  memberMenuEntries,
  moderationFlags,
  moderationPermissionsOf,
  targetDisplayName,
  type InteractionUser,
} from './moderationModel';

const VIEWER = 'viewer-key';
const ALL = ['kick_members', 'ban_members', 'moderate_voice', 'moderate_chat', 'moderate_timeout'];

function menu(permissions: string[], user: Partial<InteractionUser> & { publicKey?: string } = {}, inVoice = false): string[] {
  const target: InteractionUser = { publicKey: 'target-key', username: 'Tess', role: 'member', ...user };
  const flags = moderationFlags(target.publicKey, target.role, VIEWER, moderationPermissionsOf(new Set(permissions)));
  return memberMenuEntries(flags, target, inVoice).map((e) => (e.destructive ? `${e.label}!` : e.label));
}

describe('member menu entries', () => {
  it.each([
    ['own card', ALL, { publicKey: VIEWER }, false, ['View Profile']],
    ['owner target', ALL, { role: 'owner' }, true, ['View Profile']],
    ['plain member viewer', [], {}, true, ['View Profile']],
    ['kick-only viewer', ['kick_members'], {}, true, ['View Profile', 'Kick from Server']],
    ['ban-only viewer', ['ban_members'], {}, false, ['View Profile', 'Ban from Server!']],
    [
      'full moderator, member in voice',
      ALL,
      {},
      true,
      ['View Profile', 'Kick from Voice', 'Server Mute!', 'Server Deafen!', 'Ban from Voice!', 'Chat Ban!', 'Timeout!', 'Kick from Server', 'Ban from Server!'],
    ],
    [
      'server-deafened member',
      ['moderate_voice'],
      { serverDeafened: true, serverMuted: true },
      false,
      ['View Profile', 'Remove Server Deafen', 'Ban from Voice!'],
    ],
    ['server-muted member', ['moderate_voice'], { serverMuted: true }, false, ['View Profile', 'Remove Server Mute', 'Server Deafen!', 'Ban from Voice!']],
    [
      'every restriction in force',
      ['moderate_voice', 'moderate_chat', 'moderate_timeout'],
      { voiceBanned: true, chatBanned: true, timedOut: true },
      false,
      ['View Profile', 'Server Mute!', 'Server Deafen!', 'Unban from Voice', 'Unban from Chat', 'Remove Timeout'],
    ],
    ['chat moderator only', ['moderate_chat'], {}, true, ['View Profile', 'Chat Ban!']],
  ])('%s', (_name, permissions, user, inVoice, expected) => {
    expect(menu(permissions, user, inVoice)).toEqual(expected);
  });
});

describe('friend state', () => {
  const lists = (friend: boolean, incoming: boolean, outgoing: boolean) => ({
    friendKeys: new Set(friend ? ['k'] : []),
    incoming: incoming ? [{ id: '1', requesterId: 'k' }] : [],
    outgoing: outgoing ? [{ recipientId: 'k' }] : [],
  });
  it.each([
    [true, true, true, 'friends'],
    [false, true, true, 'pending-incoming'],
    [false, false, true, 'pending-outgoing'],
    [false, false, false, 'none'],
  ] as const)('friend %s, incoming %s, outgoing %s -> %s', (friend, incoming, outgoing, expected) => {
    expect(friendStateOf('k', lists(friend, incoming, outgoing))).toBe(expected);
  });

  it('reads only requests of that key', () => {
    expect(friendStateOf('k', { friendKeys: new Set(['x']), incoming: [{ id: '1', requesterId: 'y' }], outgoing: [] })).toBe('none');
  });
});

describe('in a voice room', () => {
  const tess = { publicKey: 'a', username: 'Tess', nickname: null };
  const rooms = { v1: ['Tess'] };
  it.each([
    ['listed under a unique name', [tess], rooms, true],
    ['not listed', [tess], { v1: ['Other'] }, false],
    ['another member goes by the same name', [tess, { publicKey: 'b', username: 'Tess', nickname: null }], rooms, false],
    ['another member uses the name as nickname', [tess, { publicKey: 'b', username: 'Bob', nickname: 'Tess' }], rooms, false],
  ])('%s', (_name, members, participants, expected) => {
    expect(inVoiceByName(tess, members, participants)).toBe(expected);
  });

  it('matches by nickname when the member has one', () => {
    const nick = { publicKey: 'a', username: 'tess99', nickname: 'Tess' };
    expect(inVoiceByName(nick, [nick], rooms)).toBe(true);
  });
});

describe('display name', () => {
  it.each([
    [{ publicKey: 'abcdefghijkl', username: 'u', nickname: 'n' }, 'n'],
    [{ publicKey: 'abcdefghijkl', username: 'u', nickname: null }, 'u'],
    [{ publicKey: 'abcdefghijkl', username: '', nickname: null }, 'abcdefgh…'],
  ])('%o -> %s', (user, expected) => {
    expect(targetDisplayName(user)).toBe(expected);
  });
});
