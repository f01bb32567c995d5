import { MantineProvider } from '@mantine/core';
import { act, type ReactNode } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../../foundation/store/appStore';
import { resetStore } from '../../../foundation/testing/rootTestKit';
import { testMember } from '../../../foundation/testing/testMember';
import { useTestRoot } from '../../../foundation/testing/testRoot';
import { fetchUserProfile } from '../../../foundation/session/userProfile';
import { MentionChip } from '../../render/MentionChips';
import { MessageContent } from '../../render/MessageContent';
import { MessageRow } from '../row/MessageRow';
import { ANN, chatMessage, ME, press, SERVER, viewer } from '../testing/timelineTestKit';
import { MemberInteractionContext, type MemberInteractions } from './memberInteraction';

vi.mock('../../../foundation/identity/IdentityGate', () => ({ useIdentity: () => ({ addFavGif: vi.fn(), removeFavGif: vi.fn() }) }));
const STRANGER = `Str${'0'.repeat(40)}`;
/** Left the server; the server still answers their profile. */
const FORMER = `For${'0'.repeat(40)}`;
/** The same, but only ever mentioned in a relayed message. */
const RELAYED = `Rel${'0'.repeat(40)}`;

vi.mock('../../../foundation/session/userProfile', async (importActual) => ({
  ...(await importActual<typeof import('../../../foundation/session/userProfile')>()),
  fetchUserProfile: vi.fn(async (_server: string, key: string) => (key === FORMER || key === RELAYED ? { username: 'former', nickname: 'Fee' } : null)),
}));

function rightClick(target: Element): MouseEvent {
  const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 20, clientY: 30 });
  act(() => {
    target.dispatchEvent(event);
  });
  return event;
}

describe('a member name, picture or mention opens the card and the menu', () => {
  const view = useTestRoot();
  const interactions: MemberInteractions = { openProfile: vi.fn(), onContextMenu: vi.fn() };

  beforeEach(() => {
    resetStore();
    vi.mocked(interactions.openProfile).mockReset();
    vi.mocked(interactions.onContextMenu).mockReset();
    vi.mocked(fetchUserProfile).mockClear();
    useAppStore.getState().setMembers(SERVER, [testMember(ANN, 'ann', { nickname: 'Annie', serverMuted: true }), testMember(ME, 'me')]);
  });

  async function show(content: ReactNode, provided: MemberInteractions | null = interactions) {
    await act(async () =>
      view.render(
        <MantineProvider>
          <MemberInteractionContext.Provider value={provided}>{content}</MemberInteractionContext.Provider>
        </MantineProvider>,
      ),
    );
  }

  const row = (senderId: string) => (
    <MessageRow message={chatMessage(1, { senderId, senderName: 'Ann as sent' })} serverUrl={SERVER} identity={viewer} showHeader isFirst={false} />
  );
  const chip = (publicKey: string) => <MentionChip publicKey={publicKey} serverUrl={SERVER} identity={viewer} />;

  const PRESSABLE = [
    ["the sender's name", () => row(ANN), '[data-sender-name]'],
    ["the sender's picture", () => row(ANN), '[data-sender-avatar]'],
    ['a mention chip', () => chip(ANN), `[data-mention="${ANN}"]`],
  ] as const;

  it.each(PRESSABLE)('pressing %s opens the card of that member, by key, beside the pressed element', async (_where, content, css) => {
    await show(content());
    const element = view.container.querySelector<HTMLElement>(css)!;
    vi.spyOn(element, 'getBoundingClientRect').mockReturnValue(DOMRect.fromRect({ x: 5, y: 70, width: 40, height: 20 }));
    expect(element.hasAttribute('data-pressable')).toBe(true);
    press(element);
    expect(interactions.openProfile).toHaveBeenCalledTimes(1);
    const [target, anchor] = vi.mocked(interactions.openProfile).mock.calls[0]!;
    expect(target).toMatchObject({ publicKey: ANN, serverUrl: SERVER, user: { publicKey: ANN, nickname: 'Annie', serverMuted: true } });
    expect(anchor).toMatchObject({ left: 5, top: 70, right: 45, bottom: 90 });
    expect(interactions.onContextMenu).not.toHaveBeenCalled();
  });

  it.each(PRESSABLE)('a right-click on %s opens the member menu with that pointer event', async (_where, content, css) => {
    await show(content());
    const event = rightClick(view.container.querySelector(css)!);
    expect(interactions.onContextMenu).toHaveBeenCalledTimes(1);
    const [target, given] = vi.mocked(interactions.onContextMenu).mock.calls[0]!;
    expect(target).toMatchObject({ publicKey: ANN, serverUrl: SERVER });
    expect(given.nativeEvent).toBe(event);
    expect(interactions.openProfile).not.toHaveBeenCalled();
  });

  it.each([
    ["a row of someone who is no member and has no profile: the name", () => row(STRANGER), '[data-sender-name]', interactions],
    ['a row of someone who is no member: the picture', () => row(STRANGER), '[data-sender-avatar]', interactions],
    ['a mention of someone who is no member', () => chip(STRANGER), `[data-mention="${STRANGER}"]`, interactions],
    ['a member row outside any provider (a direct conversation)', () => row(ANN), '[data-sender-name]', null],
    ['a mention outside any provider', () => chip(ANN), `[data-mention="${ANN}"]`, null],
  ])('%s does nothing and keeps the default right-click', async (_case, content, css, provided) => {
    await show(content(), provided);
    const element = view.container.querySelector<HTMLElement>(css)!;
    expect(element.hasAttribute('data-pressable')).toBe(false);
    press(element);
    expect(rightClick(element).defaultPrevented).toBe(false);
    expect(interactions.openProfile).not.toHaveBeenCalled();
    expect(interactions.onContextMenu).not.toHaveBeenCalled();
  });

  it.each([
    ['a sender', () => row(FORMER), '[data-sender-name]'],
    ['a mention', () => chip(FORMER), `[data-mention="${FORMER}"]`],
  ])("%s known to the server only by a profile shows that profile's name and opens the card with it", async (_case, content, css) => {
    await show(content());
    await act(async () => undefined);
    const element = view.container.querySelector<HTMLElement>(css)!;
    expect(element.textContent).toContain('Fee');
    press(element);
    expect(vi.mocked(interactions.openProfile).mock.calls[0]![0]).toMatchObject({ publicKey: FORMER, user: { username: 'former', nickname: 'Fee' } });
  });

  it('a mention in a message the server only relays does not ask the server who it names', async () => {
    await show(<MessageContent content={`hi @${RELAYED} @${ANN}`} serverUrl={SERVER} identity={viewer} loadMedia="never" />);
    await act(async () => undefined);
    expect(fetchUserProfile).not.toHaveBeenCalled();
    expect(view.container.querySelector(`[data-mention="${RELAYED}"]`)?.textContent).toBe(`@${RELAYED.slice(0, 8)}`);
    expect(view.container.querySelector(`[data-mention="${ANN}"]`)?.textContent).toBe('@Annie');
  });

  it('reads the member record as it is at the press, not as it was drawn first', async () => {
    await show(row(ANN));
    act(() => useAppStore.getState().setMembers(SERVER, [testMember(ANN, 'ann', { nickname: 'Ann B.', chatBanned: true })]));
    press(view.container.querySelector('[data-sender-name]')!);
    expect(vi.mocked(interactions.openProfile).mock.calls[0]![0].user).toMatchObject({ nickname: 'Ann B.', chatBanned: true });
  });
});
