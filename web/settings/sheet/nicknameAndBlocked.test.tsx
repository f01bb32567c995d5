import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../foundation/store/appStore';
import type { Identity, ServerEntry } from '../../foundation/model';
import { useTestRoot } from '../../foundation/testing/testRoot';
import { testMember } from '../../foundation/testing/testMember';
import { buttonIn, flush, type } from '../testing/settingsTestKit';

const api = vi.hoisted(() => ({
  authedFetch: vi.fn<(url: string, path: string, init?: RequestInit) => Promise<Response>>(),
  fetchBlockedUsers: vi.fn<(url: string) => Promise<Array<{ publicKey: string; username?: string }>>>(),
  unblockUser: vi.fn<(url: string, key: string) => Promise<void>>(),
}));
vi.mock('../../foundation/session/apiClient', () => ({ authedFetch: api.authedFetch }));
vi.mock('../../foundation/session/endpoints', () => ({ fetchBlockedUsers: api.fetchBlockedUsers, unblockUser: api.unblockUser }));

const { SettingsDialog } = await import('./SettingsDialog');
const { BlockedUsersDialog } = await import('./BlockedUsersDialog');

const URL_A = 'http://a';
const IDENTITY: Identity = { publicKey: 'K-me', username: 'ann', encryptionPublicKey: '', servers: [], sessionTokens: {}, favGifs: [] };

describe('the nickname row', () => {
  const view = useTestRoot();
  const row = () => document.querySelector('[data-settings-row="nickname"]')!;
  beforeEach(() => {
    api.authedFetch.mockReset();
    useAppStore.getState().setMembers(URL_A, [testMember('K-me', 'ann', { nickname: 'Annie' })]);
  });

  function render() {
    view.render(
      <SettingsDialog open setOpen={() => {}} identity={IDENTITY} appVersion="" activeServerUrl={URL_A} servers={[]} changeCaretColor={() => {}} autostart={null} />,
    );
  }

  it('sends the trimmed nickname and stores it in the member list; only blanks send nothing', async () => {
    api.authedFetch.mockResolvedValue(new Response('{}', { status: 200 }));
    render();
    expect(row().textContent).toContain('Annie');
    act(() => buttonIn(row(), 'Edit').click());
    const input = row().querySelector('input')!;
    expect(input.value).toBe('Annie');
    type(input, '   ');
    act(() => buttonIn(row(), 'Save').click());
    expect(api.authedFetch).not.toHaveBeenCalled();
    type(input, '  Ann B  ');
    act(() => buttonIn(row(), 'Save').click());
    await flush();
    expect(api.authedFetch).toHaveBeenCalledWith(URL_A, '/members/nickname', expect.objectContaining({ method: 'PATCH', body: JSON.stringify({ nickname: 'Ann B' }) }));
    expect(useAppStore.getState().members[URL_A]![0]!.nickname).toBe('Ann B');
    expect(row().querySelector('input')).toBeNull();
  });

  it.each([
    ['the server text', JSON.stringify({ error: 'Nickname taken' }), 'Nickname taken'],
    ['the general text without one', 'not json', 'Failed to update nickname'],
  ])('a 403 shows %s under the row', async (_name, body, text) => {
    api.authedFetch.mockResolvedValue(new Response(body, { status: 403 }));
    render();
    act(() => buttonIn(row(), 'Edit').click());
    type(row().querySelector('input')!, 'Zed');
    act(() => buttonIn(row(), 'Save').click());
    await flush();
    expect(row().querySelector('[data-settings-error]')?.textContent).toBe(text);
    act(() => buttonIn(row(), 'Cancel').click());
    expect(row().querySelector('[data-settings-error]')).toBeNull();
  });
});

describe('BlockedUsersDialog', () => {
  const view = useTestRoot();
  const servers: ServerEntry[] = [
    { id: '1', name: 'One', url: 'http://one' },
    { id: '2', name: 'Two', url: 'http://two' },
  ];
  beforeEach(() => {
    api.fetchBlockedUsers.mockReset().mockImplementation(async () => [{ publicKey: 'kA', username: 'Al' }]);
    api.unblockUser.mockReset();
  });
  afterEach(() => vi.restoreAllMocks());

  const entries = () => [...document.querySelectorAll('[data-blocked-user]')].map((e) => e.textContent);

  it('lists the same user once per server; unblocking one leaves the other; a failed unblock is logged and changes nothing', async () => {
    view.render(<BlockedUsersDialog open onClose={() => {}} servers={servers} />);
    await flush();
    expect(entries()).toEqual(['AlOneUnblock', 'AlTwoUnblock']);
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    api.unblockUser.mockRejectedValueOnce(new Error('offline'));
    await act(async () => buttonIn(document.querySelectorAll('[data-blocked-user]')[1]!, 'Unblock').click());
    await flush();
    expect(logged).toHaveBeenCalledWith('Failed to unblock user', expect.any(Error));
    expect(entries()).toHaveLength(2);
    api.unblockUser.mockResolvedValueOnce();
    await act(async () => buttonIn(document.querySelectorAll('[data-blocked-user]')[0]!, 'Unblock').click());
    await flush();
    expect(api.unblockUser).toHaveBeenLastCalledWith('http://one', 'kA');
    expect(entries()).toEqual(['AlTwoUnblock']);
  });

  it('says "No blocked users." when every server answers an empty list or fails', async () => {
    api.fetchBlockedUsers.mockImplementation(async (url) => {
      if (url === 'http://one') throw new Error('down');
      return [];
    });
    view.render(<BlockedUsersDialog open onClose={() => {}} servers={servers} />);
    await flush();
    expect(document.body.textContent).toContain('No blocked users.');
  });
});
