import { describe, expect, it } from 'vitest';
import {
  deletedActionError,
  deletedChannelLine,
  deletedGroupLine,
  groupActionError,
  purgeGroupTexts,
  readAbilities,
  readDeletedChannels,
} from './channelsModel';

const answer = (status: number, error: string | null = null) => ({ ok: status < 300, status, body: error ? { error } : {}, error });

describe('who may purge and manage groups', () => {
  it.each([
    ['an owner without manage_server in the list', { role: 'owner', permissions: [] }, true, true],
    ['a member with delete_channel only', { role: 'member', permissions: ['delete_channel'] }, false, false],
    ['a member with manage_server', { role: 'member', permissions: ['manage_server'] }, true, false],
    ['a member with manage_channel_groups', { role: 'admin', permissions: ['manage_channel_groups'] }, false, true],
    ['an unreadable answer', 'nope', false, false],
  ])('%s', (_name, body, canPurge, canManageGroups) => {
    expect(readAbilities(body)).toEqual({ canPurge, canManageGroups });
  });
});

describe('row lines and confirmations', () => {
  it.each([
    [1, 'Ann', '1 message · deleted by Ann · T'],
    [0, undefined, '0 messages · deleted by someone no longer here · T'],
    [12, 'Bo', '12 messages · deleted by Bo · T'],
  ])('a deleted channel with %i messages by %s', (messageCount, by, line) => {
    const row = { id: 'c', name: 'c', type: 'text', messageCount, deletedAt: '', ...(by ? { deletedByUsername: by } : {}) };
    expect(deletedChannelLine(row, 'T')).toBe(line);
  });

  it.each([
    [0, 'This destroys the group and has no still-deleted channels left to take with it. It cannot be undone.'],
    [1, 'This destroys the group and all 1 channel still deleted inside it, and their messages. It cannot be undone.'],
    [3, 'This destroys the group and all 3 channels still deleted inside it, and their messages. It cannot be undone.'],
  ])('purging a group with %i still-deleted channels', (deletedChannelCount, text) => {
    const row = { id: 'g', name: 'Old', deletedChannelCount, deletedAt: '' };
    expect(purgeGroupTexts(row)).toEqual({ title: 'Permanently delete “Old”?', text });
    expect(deletedGroupLine(row, 'T')).toContain(`${deletedChannelCount} channel${deletedChannelCount === 1 ? '' : 's'} still deleted`);
  });

  it('reads deleted channels leniently, dropping rows without an id', () => {
    expect(readDeletedChannels([{ id: 'a', name: 'a', type: 'voice', messageCount: 2.5, deletedAt: 'x' }, { name: 'no id' }, 'junk'])).toEqual([
      { id: 'a', name: 'a', type: 'voice', messageCount: 0, deletedAt: 'x' },
    ]);
    expect(readDeletedChannels({ not: 'a list' })).toEqual([]);
  });
});

describe('refusal texts', () => {
  it.each([
    [() => groupActionError('create', answer(403, 'x')), "You don't have permission to manage channel groups."],
    [() => groupActionError('rename', answer(400, 'Too long')), 'Too long'],
    [() => groupActionError('delete', answer(500)), 'Could not delete that group.'],
    [() => groupActionError('create', null), 'Could not create that group.'],
    [() => deletedActionError('channel', 'purge', answer(403)), "You don't have permission to purge channels."],
    [() => deletedActionError('group', 'restore', answer(403)), "You don't have permission to restore channel groups."],
    [() => deletedActionError('channel', 'restore', answer(404, 'Gone')), 'Gone'],
    [() => deletedActionError('group', 'purge', null), 'Could not purge that group.'],
  ])('%#', (make, text) => {
    expect(make()).toBe(text);
  });
});
