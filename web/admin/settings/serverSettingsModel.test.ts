import { describe, expect, it } from 'vitest';
import { baseRoleChip, memberCountText, readMembers, withRoleAssigned, withRoleRemoved } from './membersRolesModel';
import { changeActorText, NEED_MANAGE_SERVER, readServerSettings, saveRefusalText, settingChangeLabel, type SettingChange } from './serverSettingsModel';

const change = (key: string, to: string, actorUsername: string | null = 'Ann'): SettingChange => ({
  id: '1',
  key,
  to,
  actorUsername,
  actorPublicKey: 'ABCDEFGHIJKL',
  timestamp: '2026-03-01T12:00:00.000Z',
});

describe('setting history rows', () => {
  const channels = [{ id: 'c1', name: 'general' }];
  it.each<[SettingChange, string, string]>([
    [change('server_messages_channel', 'c1'), 'Server messages channel: #general', 'blue'],
    [change('server_messages_channel', 'gone'), 'Server messages channel: #gone', 'blue'],
    [change('server_messages_channel', 'none'), 'Server messages channel: None', 'blue'],
    [change('server_messages_channel', ''), 'Server messages channel: None', 'blue'],
    [change('dmsDisabled', 'true'), 'Enabled', 'green'],
    [change('dmsDisabled', 'false'), 'Disabled', 'grey'],
    [change('retainRolesOnRejoin', 'TRUE'), 'Disabled', 'grey'],
  ])('%j', (row, text, tone) => expect(settingChangeLabel(row, channels)).toEqual({ text, tone }));

  it.each([
    [change('k', 'true', 'Ann'), 'by Ann'],
    [change('k', 'true', null), 'by ABCDEFGH…'],
  ])('actor of %j', (row, text) => expect(changeActorText(row)).toBe(text));
});

describe('saveRefusalText', () => {
  it.each([
    [{ ok: true, status: 200, body: {}, error: null }, null],
    [{ ok: false, status: 403, body: {}, error: 'Missing permission' }, NEED_MANAGE_SERVER],
    [{ ok: false, status: 400, body: {}, error: 'bad key' }, 'bad key'],
    [{ ok: false, status: 500, body: undefined, error: null }, 'fallback'],
    [null, 'fallback'],
  ])('%j', (answer, text) => expect(saveRefusalText(answer, 'fallback')).toBe(text));
});

describe('readServerSettings', () => {
  it('reads the fields; a missing channel or version is none; a non-object is no settings', () => {
    expect(readServerSettings([])).toBeNull();
    expect(readServerSettings({ gifApiKeySet: true, dmsDisabled: 'yes', serverMessagesChannelId: '', serverVersion: '2.1' })).toEqual({
      gifApiKeySet: true,
      retainRolesOnRejoin: false,
      showDeletedMessages: false,
      dmsDisabled: false,
      serverMessagesChannelId: null,
      serverVersion: '2.1',
    });
  });
});

describe('members and roles', () => {
  const roles = [{ id: 'r1', name: 'Mods', color: '#112233', isBuiltIn: false }];
  const members = readMembers([{ publicKey: 'K1', username: 'Ann' }, { publicKey: 'K2', username: 'Bob', role: 'admin', customRoles: [{ id: 'r1', name: 'Mods', color: '#112233' }] }, { username: 'no key' }]);

  it('reads members, defaulting the base role and custom roles', () => {
    expect(members.map((m) => [m.publicKey, m.role, m.customRoles.length])).toEqual([
      ['K1', 'member', 0],
      ['K2', 'admin', 1],
    ]);
  });

  it('assigning adds the role once; an unknown role changes nothing; removing takes it away', () => {
    expect(withRoleAssigned(members, 'K1', 'r1', roles)[0]!.customRoles).toEqual([{ id: 'r1', name: 'Mods', color: '#112233' }]);
    expect(withRoleAssigned(members, 'K2', 'r1', roles)[1]!.customRoles).toHaveLength(1);
    expect(withRoleAssigned(members, 'K1', 'nope', roles)).toEqual(members);
    expect(withRoleRemoved(members, 'K2', 'r1')[1]!.customRoles).toEqual([]);
  });

  it.each([
    [0, '0 members'],
    [1, '1 member'],
    [2, '2 members'],
  ])('%i reads %s', (n, text) => expect(memberCountText(n)).toBe(text));

  it.each([
    ['owner', { label: 'owner', color: '#e53e3e' }],
    ['admin', null],
    ['member', { label: 'member', color: '#68d391' }],
  ])('%s chip', (role, chip) => expect(baseRoleChip(role)).toEqual(chip));
});
