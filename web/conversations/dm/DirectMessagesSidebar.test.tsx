import { MantineProvider } from '@mantine/core';
import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { friendActions } from '../../foundation/friends/useFriendActions';
import { useAppStore } from '../../foundation/store/appStore';
import type { Friend, IncomingFriendRequest } from '../../foundation/model';
import { useTestRoot } from '../../foundation/testing/testRoot';
import { DirectMessagesSidebar } from './DirectMessagesSidebar';
import { BEA, CAL, OTHER_RELAY, RELAY, friendOf } from './testing/dmTestKit';
import { isolatedTexts, OVERRIDE_NAME } from '../../foundation/testing/isolation';

const view = useTestRoot();

function request(id: string, serverUrl: string, username: string): IncomingFriendRequest {
  return { id, requesterId: `key-${id}`, requesterUsername: username, requesterPfp: null, requesterEncryptionPublicKey: '', createdAt: 't', serverUrl };
}

beforeEach(() => {
  localStorage.clear();
  useAppStore.setState({ friends: [friendOf(BEA), friendOf(CAL)], incomingFriendRequests: {}, dmUnread: {}, activeDmFriendPublicKey: null });
  vi.restoreAllMocks();
});

function show(onSelectFriend?: () => void) {
  view.render(
    <MantineProvider>
      <DirectMessagesSidebar onSelectFriend={onSelectFriend} />
    </MantineProvider>,
  );
}

const row = (key: string) => view.container.querySelector<HTMLElement>(`[data-friend-key="${key}"]`)!;
const badge = (key: string) => row(key).querySelector('[data-unread-badge]')?.textContent ?? null;
const tips = (key: string) => [...row(key).querySelectorAll('[role="img"]')].map((e) => e.getAttribute('aria-label'));

describe('the friend rows', () => {
  it.each<[number, string | null]>([
    [0, null],
    [1, '1'],
    [99, '99'],
    [100, '99+'],
    [150, '99+'],
  ])('%i unread messages: badge %s', (count, text) => {
    useAppStore.setState({ dmUnread: { [BEA.publicKey]: count } });
    show();
    expect(badge(BEA.publicKey)).toBe(text);
  });

  it.each<[string, Partial<Friend>, string[]]>([
    ['a friend with a key and no mismatch', {}, []],
    ['no encryption key', { encryptionPublicKey: '' }, ["Hasn't set up encryption yet"]],
    ['a key mismatch', { crossServerKeyMismatch: true }, ['Key differs between shared servers — verify safety number']],
    ['both', { encryptionPublicKey: '', crossServerKeyMismatch: true }, ["Hasn't set up encryption yet", 'Key differs between shared servers — verify safety number']],
  ])('%s: marks %j', (_case, change, expected) => {
    useAppStore.setState({ friends: [friendOf(BEA, change)] });
    show();
    expect(tips(BEA.publicKey)).toEqual(expected);
  });

  it('in the store\'s order; a press makes the friend active, highlights the row and tells the caller', () => {
    const onSelect = vi.fn();
    show(onSelect);
    expect([...view.container.querySelectorAll('[data-friend-key]')].map((e) => e.textContent)).toEqual(['Bea', 'Cal']);
    act(() => row(CAL.publicKey).click());
    expect(useAppStore.getState().activeDmFriendPublicKey).toBe(CAL.publicKey);
    expect(onSelect).toHaveBeenCalledTimes(1);
    expect(row(CAL.publicKey).getAttribute('aria-current')).toBe('true');
    expect(row(BEA.publicKey).getAttribute('aria-current')).toBeNull();
  });

  it('with no friends: the empty line', () => {
    useAppStore.setState({ friends: [] });
    show();
    expect(view.container.querySelector('nav')!.textContent).toBe('DIRECT MESSAGESNo direct messages yet');
  });
});

it("draws friends' and requesters' names direction-isolated", () => {
  useAppStore.setState({
    friends: [friendOf(BEA, { username: `friend ${OVERRIDE_NAME}` })],
    incomingFriendRequests: { [RELAY]: [request('r1', RELAY, `asker ${OVERRIDE_NAME}`)] },
  });
  show();
  expect(isolatedTexts(view.container)).toEqual(expect.arrayContaining([`friend ${OVERRIDE_NAME}`, `asker ${OVERRIDE_NAME}`]));
});

describe('incoming friend requests', () => {
  it('every server\'s requests in the store\'s order, each answered on its own server; failures are ignored', async () => {
    useAppStore.setState({
      incomingFriendRequests: { [RELAY]: [request('r1', RELAY, 'Dee')], [OTHER_RELAY]: [request('r2', OTHER_RELAY, 'Eve')] },
    });
    const accept = vi.spyOn(friendActions, 'accept').mockResolvedValue();
    const reject = vi.spyOn(friendActions, 'reject').mockRejectedValue(new Error('nope'));
    show();
    expect(view.container.textContent).toContain('INCOMING FRIEND REQUESTS');
    const rows = [...view.container.querySelectorAll<HTMLElement>('[data-friend-request]')];
    expect(rows.map((r) => r.textContent)).toEqual(['DeeAcceptReject', 'EveAcceptReject']);
    const button = (r: HTMLElement, label: string) => [...r.querySelectorAll('button')].find((b) => b.textContent === label)!;
    await act(async () => button(rows[0]!, 'Accept').click());
    await act(async () => button(rows[1]!, 'Reject').click());
    expect(accept).toHaveBeenCalledWith(RELAY, 'r1', 'key-r1');
    expect(reject).toHaveBeenCalledWith(OTHER_RELAY, 'r2');
  });

  it('no section without requests', () => {
    useAppStore.setState({ incomingFriendRequests: { [RELAY]: [] } });
    show();
    expect(view.container.textContent).not.toContain('INCOMING FRIEND REQUESTS');
  });
});
