import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { ALL_PERMISSIONS } from './state.ts';
import { makeIdentity, serverForFile } from './testSupport.ts';

const server = serverForFile();

const owner = makeIdentity('owner');
const admin = makeIdentity('admin');
const tess = makeIdentity('tess');

interface SentRole {
  id: string;
  name: string;
  color: string;
  display: string;
  permissions: string[];
}

/** Owner, an admin holding manage_roles and kick_members, Tess holding a custom role; two custom roles. */
async function setUp() {
  const [ownerToken, adminToken, tessToken] = await server.members(owner, admin, tess);
  await server.control('POST', '/seed', {
    members: [{ publicKey: admin.publicKey, role: 'admin', permissions: ['manage_roles', 'kick_members'] }],
    roles: [
      { id: 'mods', name: 'Mods', color: '#112233', permissions: ['kick_members'] },
      { id: 'fans', name: 'Fans', color: '#445566' },
    ],
  });
  await server.api('POST', '/roles/fans/assign', { token: ownerToken, body: { publicKey: tess.publicKey } });
  return { ownerToken: ownerToken!, adminToken: adminToken!, tessToken: tessToken! };
}

async function roles(token: string): Promise<SentRole[]> {
  return (await server.api('GET', '/roles', { token })).body.map(({ id, name, color, display, permissions }: SentRole) => ({ id, name, color, display, permissions }));
}

const audit = async () => (await server.control('GET', '/audit')).entries as { activityName: string; metadata?: Record<string, unknown> }[];

test('GET /permissions lists every identifier in order', async () => {
  const { tessToken } = await setUp();
  assert.deepEqual((await server.api('GET', '/permissions', { token: tessToken })).body, [...ALL_PERMISSIONS]);
});

test('the owner saves a new role, a rename, a deletion and an order; members hear ROLES_UPDATED and lose the deleted role', async () => {
  const { ownerToken, tessToken } = await setUp();
  const socket = await server.socket(tessToken);
  const [ownerRole, mods, fans, member] = await roles(ownerToken);
  const body = [
    ownerRole!,
    { id: 'new-1', name: ' Helpers ', color: '#abcdef', display: 'hoist', permissions: ['moderate_chat'] },
    { ...mods!, name: 'Moderators' },
    member!,
  ];
  assert.equal(fans!.id, 'fans');
  const answer = await server.api('PUT', '/roles', { token: ownerToken, body });
  assert.equal(answer.status, 200);
  const saved = await roles(ownerToken);
  assert.deepEqual(saved.map((r) => [r.id, r.name]), [['owner', 'Owner'], ['new-1', 'Helpers'], ['mods', 'Moderators'], ['member', 'Member']]);
  const pushed = await socket.next('ROLES_UPDATED');
  assert.deepEqual(pushed.roles.map((r: SentRole) => r.id), ['owner', 'new-1', 'mods', 'member']);
  assert.deepEqual((await socket.next('MEMBER_ROLES_UPDATED')).customRoles, []);
  assert.deepEqual((await audit()).map((e) => e.activityName).filter((n) => n !== 'role_assign'), ['role_create', 'role_permissions_changed', 'role_update', 'role_delete']);
  socket.close();
});

describe('refusals', () => {
  const cases: [string, (list: SentRole[]) => unknown, 'owner' | 'admin' | 'tess', number, RegExp][] = [
    ['without manage_roles', (l) => l, 'tess', 403, /^Missing permission manage_roles/],
    ['a body that is not a list', () => ({ roles: [] }), 'owner', 400, /ordered role list/],
    ['an empty name', (l) => [l[0], { id: 'x', name: '  ', color: '#000000', display: 'none', permissions: [] }, l[3]], 'owner', 400, /needs a name/],
    ['"owner" as a custom name', (l) => [l[0], { id: 'x', name: 'owner', color: '#000000', display: 'none', permissions: [] }, l[3]], 'owner', 400, /built-in role/],
    ['"MEMBER" as a rename', (l) => [l[0], { ...l[1]!, name: 'MEMBER' }, l[3]], 'owner', 400, /built-in role/],
    ['deleting a built-in role', (l) => [l[0], l[1]], 'owner', 400, /cannot be deleted/],
    ['renaming a built-in role', (l) => [{ ...l[0]!, name: 'Boss' }, l[1], l[2], l[3]], 'owner', 400, /keeps its name/],
    ['Member moved up', (l) => [l[0], l[3], l[1], l[2]], 'owner', 400, /Member stays last/],
    ['a bad colour', (l) => [l[0], { ...l[1]!, color: 'red' }, l[2], l[3]], 'owner', 400, /color/],
    ['an unknown permission', (l) => [l[0], { ...l[1]!, permissions: ['fly'] }, l[2], l[3]], 'owner', 400, /known permissions/],
    ['an admin granting what it lacks', (l) => [l[0], l[1], { ...l[2]!, permissions: ['ban_members'] }, l[3]], 'admin', 403, /don't hold/],
    ['an admin recolouring Owner', (l) => [{ ...l[0]!, color: '#000000' }, l[1], l[2], l[3]], 'admin', 403, /below your own rank/],
    ['an admin moving a role onto position 1', (l) => [l[0], l[2], l[1], l[3]], 'admin', 403, /below your own rank/],
  ];
  for (const [name, shape, who, status, error] of cases) {
    test(`${name}: ${status}, nothing changes`, async () => {
      const tokens = await setUp();
      const token = who === 'owner' ? tokens.ownerToken : who === 'admin' ? tokens.adminToken : tokens.tessToken;
      const before = await roles(tokens.ownerToken);
      const answer = await server.api('PUT', '/roles', { token, body: shape(before) });
      assert.equal(answer.status, status, JSON.stringify(answer.body));
      assert.match(answer.body.error, error);
      assert.deepEqual(await roles(tokens.ownerToken), before);
    });
  }
});

test('an admin (position 1) edits the roles below it and may keep permissions it does not hold', async () => {
  const { ownerToken, adminToken } = await setUp();
  await server.api('PUT', '/roles', {
    token: ownerToken,
    body: [...(await roles(ownerToken)).slice(0, 2), { id: 'fans', name: 'Fans', color: '#445566', display: 'none', permissions: ['ban_members'] }, (await roles(ownerToken))[3]],
  });
  const list = await roles(adminToken);
  const answer = await server.api('PUT', '/roles', { token: adminToken, body: [list[0], list[1], { ...list[2]!, color: '#000000', permissions: ['ban_members', 'kick_members'] }, list[3]] });
  assert.equal(answer.status, 200, JSON.stringify(answer.body));
  assert.deepEqual((await roles(ownerToken))[2], { id: 'fans', name: 'Fans', color: '#000000', display: 'none', permissions: ['ban_members', 'kick_members'] });
});

test('fixed roles keep their permissions; a cosmetic role holds none; a custom role named like a built-in one is not fixed', async () => {
  const { ownerToken } = await setUp();
  await server.control('POST', '/seed', { roles: [{ id: 'fake', name: 'Owner', color: '#101010' }] });
  const [o, fake, m] = await roles(ownerToken);
  assert.equal((await server.api('POST', '/roles/fake/assign', { token: ownerToken, body: { publicKey: tess.publicKey } })).status, 200);
  const answer = await server.api('PUT', '/roles', {
    token: ownerToken,
    body: [{ ...o!, permissions: [] }, { ...fake!, name: 'Lead', display: 'cosmetic', permissions: ['kick_members'] }, { ...m!, permissions: ['kick_members'] }],
  });
  assert.equal(answer.status, 200, JSON.stringify(answer.body));
  const saved = await roles(ownerToken);
  assert.deepEqual(saved.map((r) => [r.name, r.permissions.length]), [['Owner', ALL_PERMISSIONS.length], ['Lead', 0], ['Member', 0]]);
});
