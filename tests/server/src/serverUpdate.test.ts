import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { ownerModeratorAndTess, serverForFile } from './testSupport.ts';

const server = serverForFile();
const { mod, setUp } = ownerModeratorAndTess(server);

const status = (token: string) => server.api('GET', '/admin/update-status', { token });
const restart = (token: string) => server.api('POST', '/admin/update-and-restart', { token });

describe('both update endpoints need update_server', () => {
  for (const [method, path] of [['GET', '/admin/update-status'], ['POST', '/admin/update-and-restart']] as const) {
    test(`${method} ${path}: 403 without it, allowed with it and for the owner`, async () => {
      const { ownerToken, modToken, tessToken } = await setUp(['manage_server', 'kick_members']);
      await server.control('POST', '/server-update', { latestVersion: '1.1.0', updateAvailable: true, restartDelayMs: null });
      for (const token of [modToken, tessToken]) {
        const refused = await server.api(method, path, { token });
        assert.equal(refused.status, 403);
        assert.match(refused.body.error, /^Missing permission update_server/);
      }
      assert.equal((await server.api(method, path, { token: ownerToken })).status, 200);
      if (method === 'POST') {
        await server.control('POST', '/server-update/finish-restart');
        await server.control('POST', '/server-update', { updateAvailable: true });
      }
      await server.control('POST', '/seed', { members: [{ publicKey: mod.publicKey, permissions: ['update_server'] }] });
      assert.equal((await server.api(method, path, { token: modToken })).status, 200);
    });
  }
});

test('a held restart answers 503 to status reads until the control port ends it, then runs the new version', async () => {
  const { ownerToken } = await setUp([]);
  assert.deepEqual((await status(ownerToken)).body, { updateAvailable: false, latestVersion: '1.0.0', currentVersion: '1.0.0' });
  assert.equal((await restart(ownerToken)).status, 409);
  await server.control('POST', '/server-update', { latestVersion: '1.1.0', updateAvailable: true, restartDelayMs: null });
  assert.deepEqual((await status(ownerToken)).body, { updateAvailable: true, latestVersion: '1.1.0', currentVersion: '1.0.0' });
  assert.equal((await restart(ownerToken)).status, 200);
  assert.equal((await status(ownerToken)).status, 503);
  assert.equal((await restart(ownerToken)).status, 409);
  const finished = await server.control('POST', '/server-update/finish-restart');
  assert.equal(finished.restartRequests, 1);
  assert.deepEqual((await status(ownerToken)).body, { updateAvailable: false, latestVersion: '1.1.0', currentVersion: '1.1.0' });
});

test('a timed restart ends by itself; the version after it may be scripted to stay the same', async () => {
  const { ownerToken } = await setUp([]);
  await server.control('POST', '/server-update', { latestVersion: '2.0.0', updateAvailable: true, versionAfterRestart: '1.0.0', restartDelayMs: 20 });
  assert.equal((await restart(ownerToken)).status, 200);
  let answer = await status(ownerToken);
  for (let i = 0; answer.status === 503 && i < 200; i += 1) {
    await new Promise((resolve) => setImmediate(resolve));
    answer = await status(ownerToken);
  }
  assert.equal(answer.status, 200);
  assert.equal(answer.body.currentVersion, '1.0.0');
});

test('the control port refuses values it cannot use', async () => {
  for (const body of [{ currentVersion: 3 }, { updateAvailable: 'yes' }, { restartDelayMs: -1 }, { restartDelayMs: 1.5 }]) {
    await assert.rejects(server.control('POST', '/server-update', body), /400/);
  }
  await assert.rejects(server.control('POST', '/server-update/finish-restart'), /409/);
});
