import { describe, expect, it } from 'vitest';
import { createDialogStore, useDialogStore, type DialogState } from './dialogStore';

describe('useDialogStore', () => {
  it('starts with every dialog closed and empty inputs', () => {
    const s = createDialogStore().getState();
    expect({
      showSettings: s.showSettings,
      showEditUsername: s.showEditUsername,
      usernameInput: s.usernameInput,
      showCreateChannel: s.showCreateChannel,
      createChannelType: s.createChannelType,
      createChannelGroupId: s.createChannelGroupId,
      newChannelName: s.newChannelName,
      showReportBug: s.showReportBug,
      showKeyConfig: s.showKeyConfig,
    }).toEqual({
      showSettings: false,
      showEditUsername: false,
      usernameInput: '',
      showCreateChannel: false,
      createChannelType: 'text',
      createChannelGroupId: '',
      newChannelName: '',
      showReportBug: false,
      showKeyConfig: false,
    });
    expect(useDialogStore.getState().showSettings).toBe(false);
  });

  it.each<[keyof DialogState, keyof DialogState, unknown]>([
    ['setShowSettings', 'showSettings', true],
    ['setShowEditUsername', 'showEditUsername', true],
    ['setUsernameInput', 'usernameInput', 'alice'],
    ['setShowCreateChannel', 'showCreateChannel', true],
    ['setNewChannelName', 'newChannelName', 'general'],
    ['setShowReportBug', 'showReportBug', true],
    ['setShowKeyConfig', 'showKeyConfig', true],
  ])('%s sets %s', (setter, field, value) => {
    const store = createDialogStore();
    (store.getState()[setter] as (v: unknown) => void)(value);
    expect(store.getState()[field]).toBe(value);
  });

  it.each<[keyof DialogState, keyof DialogState]>([
    ['openSettings', 'showSettings'],
    ['openReportBug', 'showReportBug'],
    ['openKeyConfig', 'showKeyConfig'],
  ])('%s opens %s', (opener, field) => {
    const store = createDialogStore();
    (store.getState()[opener] as () => void)();
    expect(store.getState()[field]).toBe(true);
  });

  it('openEditProfile opens the editor with the name filled in', () => {
    const store = createDialogStore();
    store.getState().openEditProfile('Alice');
    expect(store.getState()).toMatchObject({ showEditUsername: true, usernameInput: 'Alice' });
  });

  it.each<[string | null | undefined, string]>([
    ['group-1', 'group-1'],
    ['', ''],
    [null, ''],
    [undefined, ''],
  ])('openCreateChannel with group %j sets all four fields', (groupId, expectedGroup) => {
    const store = createDialogStore();
    store.getState().setNewChannelName('leftover');
    store.getState().openCreateChannel('voice', groupId);
    expect(store.getState()).toMatchObject({
      showCreateChannel: true,
      createChannelType: 'voice',
      createChannelGroupId: expectedGroup,
      newChannelName: '',
    });
  });
});
