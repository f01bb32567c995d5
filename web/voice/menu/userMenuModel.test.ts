// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import type { ModerationHandle } from '../../admin/interaction/UserInteractionScope';
import { moderationEntries, userMenuPosition, volumePercent } from './userMenuModel';

const noop = () => undefined;
function handle(flags: Partial<ModerationHandle>): ModerationHandle {
  return {
    canModerateVoice: false,
    canModerateChat: false,
    canTimeout: false,
    canModerateAny: true,
    voiceBanned: false,
    chatBanned: false,
    timedOut: false,
    serverMuted: false,
    serverDeafened: false,
    openVoiceKick: noop,
    openVoiceBan: noop,
    unbanVoice: noop,
    openChatBan: noop,
    unbanChat: noop,
    openTimeout: noop,
    removeTimeout: noop,
    serverMute: noop,
    serverUnmute: noop,
    serverDeafen: noop,
    serverUndeafen: noop,
    ...flags,
  };
}

describe('moderationEntries', () => {
  it.each<[string, Partial<ModerationHandle> | undefined, string[]]>([
    ['no handle', undefined, []],
    ['nothing to moderate', { canModerateAny: false, canModerateVoice: true }, []],
    [
      'voice, nothing imposed',
      { canModerateVoice: true },
      ['Kick from Voice', 'Server Mute!', 'Server Deafen!', 'Ban from Voice!'],
    ],
    ['voice, server muted', { canModerateVoice: true, serverMuted: true }, ['Kick from Voice', 'Remove Server Mute', 'Server Deafen!', 'Ban from Voice!']],
    [
      'voice, server deafened (and muted) and voice-banned',
      { canModerateVoice: true, serverDeafened: true, serverMuted: true, voiceBanned: true },
      ['Kick from Voice', 'Remove Server Deafen', 'Unban from Voice'],
    ],
    ['chat', { canModerateChat: true }, ['Chat Ban!']],
    ['chat, banned', { canModerateChat: true, chatBanned: true }, ['Unban from Chat']],
    ['timeout', { canTimeout: true }, ['Timeout!']],
    ['timeout, timed out', { canTimeout: true, timedOut: true }, ['Remove Timeout']],
    [
      'everything, in order',
      { canModerateVoice: true, canModerateChat: true, canTimeout: true },
      ['Kick from Voice', 'Server Mute!', 'Server Deafen!', 'Ban from Voice!', 'Chat Ban!', 'Timeout!'],
    ],
  ])('%s', (_name, flags, expected) => {
    // "!" marks a destructive entry.
    const entries = moderationEntries(flags === undefined ? undefined : handle(flags));
    expect(entries.map((e) => `${e.label}${e.destructive ? '!' : ''}`)).toEqual(expected);
  });
});

describe('userMenuPosition', () => {
  const win = { width: 1000, height: 700 };
  it.each<[string, { x: number; y: number }, boolean, number, { left: number; top: number }]>([
    ['at the pointer with room to spare', { x: 100, y: 100 }, false, 0, { left: 100, top: 100 }],
    ['pulled in from the right edge', { x: 900, y: 100 }, false, 0, { left: 762, top: 100 }],
    ['pulled up from the bottom (other person)', { x: 100, y: 650 }, false, 0, { left: 100, top: 550 }],
    ['pulled up less for oneself', { x: 100, y: 650 }, true, 0, { left: 100, top: 620 }],
    ['pulled up 34 px per moderation entry', { x: 100, y: 650 }, false, 3, { left: 100, top: 448 }],
  ])('%s', (_name, point, isSelf, count, expected) => {
    expect(userMenuPosition(point, win, isSelf, count)).toEqual(expected);
  });
});

describe('volumePercent', () => {
  it.each([
    [1, '100%'],
    [0, '0%'],
    [2.345, '235%'],
    [0.05, '5%'],
  ])('%s shows %s', (volume, text) => {
    expect(volumePercent(volume)).toBe(text);
  });
});
