import { describe, expect, it, vi } from 'vitest';
import type { ChannelGroup } from '../../foundation/model';
import { channelMenuOptions, type ChannelMenuInput } from './channelMenu';

const VOICE: ChannelGroup = { id: 'g2', name: 'Voice', position: 1 };
const GAMES: ChannelGroup = { id: 'g3', name: 'Games', position: 2 };

function input(overrides: Partial<ChannelMenuInput>): ChannelMenuInput {
  return {
    canRename: false,
    isMuted: false,
    canMove: false,
    otherGroups: [],
    canDelete: false,
    onRename: vi.fn(),
    onToggleMute: vi.fn(),
    onMoveToGroup: vi.fn(),
    onDelete: vi.fn(),
    ...overrides,
  };
}

describe('channel menu', () => {
  it.each([
    { name: 'no permissions: mute only', given: {}, labels: ['Mute Channel'] },
    { name: 'a muted channel', given: { isMuted: true }, labels: ['Unmute Channel'] },
    {
      name: 'every permission, two other groups',
      given: { canRename: true, canMove: true, canDelete: true, otherGroups: [VOICE, GAMES] },
      labels: ['Rename Channel', 'Mute Channel', 'Move to “Voice”', 'Move to “Games”', 'Delete Channel'],
    },
    { name: 'a server with one group offers no move', given: { canMove: true, otherGroups: [] }, labels: ['Mute Channel'] },
    { name: 'moving needs the permission', given: { canMove: false, otherGroups: [VOICE] }, labels: ['Mute Channel'] },
    { name: 'delete alone', given: { canDelete: true }, labels: ['Mute Channel', 'Delete Channel'] },
  ])('$name', ({ given, labels }) => {
    expect(channelMenuOptions(input(given)).map((option) => option.label)).toEqual(labels);
  });

  it('marks only delete as destructive and moves to the chosen group', () => {
    const given = input({ canRename: true, canMove: true, canDelete: true, otherGroups: [VOICE, GAMES] });
    const options = channelMenuOptions(given);
    expect(options.filter((option) => option.destructive).map((option) => option.label)).toEqual(['Delete Channel']);
    options[3]!.onPress();
    expect(given.onMoveToGroup).toHaveBeenCalledWith(GAMES);
  });
});
