import assert from 'node:assert/strict';
import { after, before, beforeEach, test } from 'node:test';

import { TestServer } from './testSupport.ts';

let server: TestServer;
before(async () => {
  server = await TestServer.start();
});
after(() => server.stop());
beforeEach(() => server.control('POST', '/reset'));

const REPORT = { title: 'Crash', reporterName: 'ann', description: 'D', behaviour: '', reproduction: '', appVersion: '1.12.2', platform: 'linux' };

test('a report needs no session, answers the filed issue and is kept with its headers', async () => {
  const answer = await server.api('POST', '/report-bug', { body: REPORT, headers: { 'X-Probe': 'yes' } });
  assert.equal(answer.status, 200);
  assert.equal(answer.body.issueUrl, `${server.url}/issues/1`);
  const { reports } = await server.control('GET', '/bug-reports');
  assert.equal(reports.length, 1);
  assert.deepEqual(reports[0].body, REPORT);
  assert.equal(reports[0].headers['x-probe'], 'yes');
  assert.equal(reports[0].headers.authorization, undefined);
  await server.control('POST', '/reset');
  assert.deepEqual((await server.control('GET', '/bug-reports')).reports, []);
});

test('a report that is no JSON object is refused and not kept', async () => {
  for (const body of [[1], 'text']) assert.equal((await server.api('POST', '/report-bug', { body })).status, 400);
  assert.deepEqual((await server.control('GET', '/bug-reports')).reports, []);
});

test('scripted failures answer in place of the stand-in, and the log still shows the headers', async () => {
  await server.control('POST', '/script', { method: 'POST', path: '/report-bug', status: 502, body: '<html>Bad gateway</html>', headers: { 'Content-Type': 'text/html' } });
  const answer = await server.api('POST', '/report-bug', { body: REPORT, token: 'leaked' });
  assert.equal(answer.status, 502);
  const { entries } = await server.control('GET', '/log?since=0');
  const logged = entries.find((e: { path: string }) => e.path === '/report-bug');
  assert.equal(logged.headers.authorization, 'Bearer leaked');
});

test('the preflight allows the JSON report from the client origin', async () => {
  const response = await fetch(`${server.url}/report-bug`, {
    method: 'OPTIONS',
    headers: { Origin: 'vostral://localhost', 'Access-Control-Request-Method': 'POST', 'Access-Control-Request-Headers': 'content-type' },
  });
  assert.equal(response.status, 204);
  assert.equal(response.headers.get('access-control-allow-origin'), 'vostral://localhost');
});
