// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Channel } from '../../foundation/model';
import { fakeServer, json, type Answer } from '../../foundation/testing/rootTestKit';
import {
  channelFailureText,
  createChannel,
  deleteChannel,
  moveChannel,
  renameChannel,
  type ChannelAction,
  type RefusedAnswer,
} from './channelRequests';

const api = vi.hoisted(() => ({ authedFetch: vi.fn() }));
vi.mock('../../foundation/session/apiClient', () => ({ authedFetch: api.authedFetch }));

const A = 'https://a.example';
const GENERAL: Channel = { id: 'c1', name: 'general', type: 'text', groupId: 'g1', position: 0 };

function serve(answers: Record<string, Answer>) {
  const server = fakeServer(answers);
  api.authedFetch.mockImplementation(server.authedFetch);
  return server;
}

const bodies = () => api.authedFetch.mock.calls.map(([, path, init]) => [path, (init as RequestInit).method, (init as RequestInit).body]);

describe('channelFailureText', () => {
  it.each<[ChannelAction, RefusedAnswer | null, string]>([
    ['rename', { status: 403, error: 'Missing permission rename_channel' }, "You don't have permission to rename channels."],
    ['rename', { status: 400, error: 'name is too long' }, 'name is too long'],
    ['rename', { status: 500, error: null }, 'Could not rename the channel.'],
    ['rename', null, 'Could not rename the channel.'],
    ['delete', { status: 403, error: null }, "You don't have permission to delete channels."],
    ['delete', { status: 404, error: 'Channel not found' }, 'Channel not found'],
    ['delete', null, 'Could not delete the channel.'],
    ['create', { status: 403, error: 'no' }, "You don't have permission to create channels."],
    ['create', { status: 409, error: null }, 'Could not create that channel.'],
    ['create', null, 'Could not create that channel.'],
  ])('%s refused with %o', (action, answer, text) => {
    expect(channelFailureText(action, answer)).toBe(text);
  });
});

describe('channel requests', () => {
  const errors = vi.spyOn(console, 'error');
  beforeEach(() => {
    api.authedFetch.mockReset();
    errors.mockReset().mockImplementation(() => undefined);
  });
  afterEach(() => errors.mockReset());

  it('renames with the name and answers null on success', async () => {
    serve({ 'PATCH /channels/c1': {} });
    expect(await renameChannel(A, 'c1', 'news')).toBeNull();
    expect(bodies()).toEqual([['/channels/c1', 'PATCH', '{"name":"news"}']]);
  });

  it('reads the error text of a refusal, and a body that is no JSON as none', async () => {
    serve({ 'PATCH /channels/c1': () => json({ error: 'name is too long' }, 400), 'DELETE /channels/c1': () => new Response('<html>', { status: 502 }) });
    expect(await renameChannel(A, 'c1', 'x')).toBe('name is too long');
    expect(await deleteChannel(A, 'c1')).toBe('Could not delete the channel.');
  });

  it('without a server answers "No server selected." and sends nothing', async () => {
    expect(await renameChannel(null, 'c1', 'x')).toBe('No server selected.');
    expect(await deleteChannel(null, 'c1')).toBe('No server selected.');
    expect(api.authedFetch).not.toHaveBeenCalled();
  });

  it('creates with the group only when there is one', async () => {
    serve({ 'POST /channels': {} });
    expect(await createChannel(A, { name: 'news', type: 'text', groupId: 'g1' })).toBeNull();
    expect(await createChannel(A, { name: 'talk', type: 'voice', groupId: '' })).toBeNull();
    expect(bodies()).toEqual([
      ['/channels', 'POST', '{"name":"news","type":"text","groupId":"g1"}'],
      ['/channels', 'POST', '{"name":"talk","type":"voice"}'],
    ]);
  });

  it('logs a create that got no answer and shows the fixed text', async () => {
    api.authedFetch.mockRejectedValue(new TypeError('Failed to fetch'));
    expect(await createChannel(A, { name: 'news', type: 'text', groupId: '' })).toBe('Could not create that channel.');
    expect(errors).toHaveBeenCalledWith('Failed to create channel', expect.any(TypeError));
  });

  it('moves into another group, sends nothing for its own group, and only logs failures', async () => {
    serve({ 'PATCH /channels/c1/move': () => json({}, 403) });
    await moveChannel(A, GENERAL, 'g1');
    expect(api.authedFetch).not.toHaveBeenCalled();
    await moveChannel(A, GENERAL, 'g2');
    expect(bodies()).toEqual([['/channels/c1/move', 'PATCH', '{"groupId":"g2"}']]);
    expect(errors).toHaveBeenCalledWith('Failed to move channel:', 403);
    api.authedFetch.mockRejectedValue(new TypeError('Failed to fetch'));
    await moveChannel(A, GENERAL, 'g2');
    expect(errors).toHaveBeenLastCalledWith('Failed to move channel', expect.any(TypeError));
  });
});
