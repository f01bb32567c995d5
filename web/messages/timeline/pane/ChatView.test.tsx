import { MantineProvider } from '@mantine/core';
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChatMessages } from '../../channel/chatMessagesTypes';
import { LOAD_HISTORY_FAILED_TEXT, SEND_MESSAGE_FAILED_TEXT } from '../../channel/channelTexts';
import { resetStore } from '../../../foundation/testing/rootTestKit';
import { useTestRoot } from '../../../foundation/testing/testRoot';
import { chatMessage, conversation, hover, keyOn, labelled, ME, press, SERVER, viewer } from '../testing/timelineTestKit';
import { RootSlotsProvider, type ChatInputSlotProps } from '../../../foundation/root/rootSlots';
import { ChatView, JUMP_HIGHLIGHT_MS } from './ChatView';
import { newMessagesText } from './StatusLine';

vi.mock('../../../foundation/identity/IdentityGate', () => ({ useIdentity: () => ({ identity: viewer }) }));
vi.mock('../../../foundation/root/useServerRoles', () => ({ useServerRoles: () => [] }));
const hook = vi.hoisted(() => ({ value: null as unknown as ChatMessages, input: null as unknown }));
vi.mock('../../channel/useChatMessages', () => ({
  useChatMessages: (input: unknown) => {
    hook.input = input;
    return hook.value;
  },
}));

function chatState(changes: Partial<ChatMessages> = {}): ChatMessages {
  const messages = changes.messages ?? conversation(30);
  return {
    messages,
    messageById: new Map(messages.map((m) => [m.id, m])),
    isLoading: false,
    loadError: null,
    retryLoad: vi.fn(),
    typingUser: null,
    errorBanner: null,
    setErrorBanner: vi.fn(),
    sendMessage: vi.fn(async () => undefined),
    sendGif: vi.fn(async () => undefined),
    fetchOlderMessages: vi.fn(async () => undefined),
    fetchNewerMessages: vi.fn(async () => undefined),
    hasMoreHistory: true,
    isLoadingOlder: false,
    trimHistory: vi.fn(() => false),
    jumpToMessage: vi.fn(async () => true),
    viewingHistory: false,
    newMessagesWhileAway: 0,
    returnToPresent: vi.fn(async () => undefined),
    editMessage: vi.fn(async () => undefined),
    deleteMessage: vi.fn(async () => undefined),
    reactToMessage: vi.fn(async () => undefined),
    retryMessage: vi.fn(async () => undefined),
    discardMessage: vi.fn(async () => undefined),
    ...changes,
  };
}

describe('newMessagesText', () => {
  it.each([
    [1, '1 New Message'],
    [2, '2 New Messages'],
    [100, '100 New Messages'],
  ])('%i', (count, text) => {
    expect(newMessagesText(count)).toBe(text);
  });
});

describe('ChatView', () => {
  const view = useTestRoot();

  beforeEach(() => {
    resetStore();
    hook.value = chatState();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  function show(channelId = 'c1') {
    view.render(
      <MantineProvider>
        <ChatView channelId={channelId} serverUrl={SERVER} members={[]} showMemberPane />
      </MantineProvider>,
    );
  }
  const rowOf = (id: number) => view.container.querySelector<HTMLElement>(`#message-row-${id} [data-message-row]`)!;
  const settle = () => act(async () => {});

  it('runs the channel logic for its channel, with a socket reference it hands on', () => {
    show();
    expect(hook.input).toMatchObject({ channelId: 'c1', serverUrl: SERVER, identity: viewer, socketRef: { current: null } });
    expect(view.container.querySelector('[data-region="chat-input"]')).not.toBeNull();
  });

  it.each([
    ['typing', { typingUser: 'ann' }, 'ann is typing...', []],
    ['a stretch of the past', { viewingHistory: true, typingUser: 'ann' }, 'Jump to Present', ['Jump to Present']],
    ['the past with news', { viewingHistory: true, newMessagesWhileAway: 1 }, 'Jump to Present1 New Message', ['Jump to Present', '1 New Message']],
  ])('status line: %s', (_case, changes: Partial<ChatMessages>, line, buttons) => {
    hook.value = chatState(changes);
    show();
    const status = view.container.querySelector('[data-history-bar], [data-typing-line]');
    expect(status?.textContent).toBe(line);
    const pressable = [...(status?.querySelectorAll('button') ?? [])];
    expect(pressable.map((b) => b.textContent)).toEqual(buttons);
    for (const button of pressable) press(button);
    expect(hook.value.returnToPresent).toHaveBeenCalledTimes(buttons.length);
  });

  it('shows a failed first load with a way to try again', () => {
    hook.value = chatState({ messages: [], loadError: LOAD_HISTORY_FAILED_TEXT });
    show();
    const banner = view.container.querySelector('[role="alert"]')!;
    expect(banner.textContent).toContain(LOAD_HISTORY_FAILED_TEXT);
    press(banner.querySelector('button')!);
    expect(hook.value.retryLoad).toHaveBeenCalledTimes(1);
  });

  it('shows the last failed send above the composer, and clears it on Dismiss', () => {
    hook.value = chatState({ viewingHistory: true, errorBanner: SEND_MESSAGE_FAILED_TEXT });
    show();
    const banner = view.container.querySelector<HTMLElement>('[data-error-banner]')!;
    expect(banner.getAttribute('role')).toBe('alert');
    expect(banner.textContent).toContain(SEND_MESSAGE_FAILED_TEXT);
    // Under the list and the history bar's place, so it is seen right after sending.
    const list = view.container.querySelector('[data-chat-view]')!.children;
    const order = [...list].map((child) => child.hasAttribute('data-error-banner') ? 'banner' : child.hasAttribute('data-history-bar') ? 'bar' : '');
    expect(order.indexOf('banner')).toBeLessThan(order.indexOf('bar'));
    expect(order.indexOf('banner')).toBeGreaterThan(0);
    press([...banner.querySelectorAll('button')].find((b) => b.textContent === 'Dismiss')!);
    expect(hook.value.setErrorBanner).toHaveBeenCalledWith(null);
  });

  it('shows no failure line while there is none, and a failed first load only once', () => {
    show();
    expect(view.container.querySelector('[data-error-banner]')).toBeNull();
    hook.value = chatState({ messages: [], loadError: LOAD_HISTORY_FAILED_TEXT, errorBanner: LOAD_HISTORY_FAILED_TEXT });
    show();
    expect(view.container.querySelectorAll('[role="alert"]')).toHaveLength(1);
  });

  it('edits in place: closes the editor once the edit went through, keeps it open with the reason otherwise', async () => {
    hook.value = chatState({ messages: [chatMessage(1, { senderId: ME, content: 'old' })] });
    show();
    hover(rowOf(1));
    press(labelled(rowOf(1), 'Edit')!);
    const area = () => view.container.querySelector('textarea');
    expect(area()?.value).toBe('old');

    vi.mocked(hook.value.editMessage).mockRejectedValueOnce(new Error('Could not edit the message.'));
    keyOn(area()!, 'Enter');
    await settle();
    expect(hook.value.editMessage).toHaveBeenCalledWith(1, 'old');
    expect(area()).not.toBeNull();
    expect(view.container.querySelector('[data-inline-editor] [role="alert"]')?.textContent).toBe('Could not edit the message.');

    keyOn(area()!, 'Enter');
    await settle();
    expect(area()).toBeNull();
  });

  it('deletes an emptied message through the editor, and reacts and deletes from the toolbar', async () => {
    hook.value = chatState({ messages: [chatMessage(1, { senderId: ME, content: ' ' })] });
    show();
    hover(rowOf(1));
    press(labelled(rowOf(1), 'Edit')!);
    keyOn(view.container.querySelector('textarea')!, 'Enter');
    await settle();
    expect(hook.value.deleteMessage).toHaveBeenCalledWith(1);
    expect(view.container.querySelector('textarea')).toBeNull();

    hover(rowOf(1));
    keyOn(window, 'Shift');
    press(labelled(rowOf(1), 'Delete')!);
    expect(hook.value.deleteMessage).toHaveBeenCalledTimes(2);
    act(() => {
      window.dispatchEvent(new KeyboardEvent('keyup', { key: 'Shift' }));
    });
  });

  it('marks the message being replied to, and forgets the reply in another channel', () => {
    show();
    hover(rowOf(5));
    press(labelled(rowOf(5), 'Reply')!);
    expect(rowOf(5).dataset.look).toBe('reply-target');
    show('c2');
    show('c1');
    expect(rowOf(5).dataset.look).not.toBe('reply-target');
  });

  it('highlights a jumped-to message for 1,500 ms, a new jump starting the time again', async () => {
    vi.useFakeTimers();
    hook.value = chatState({ messages: [chatMessage(3), chatMessage(4, { replyToId: 3 }), chatMessage(5, { replyToId: 3 })] });
    show();
    const highlighted = () => [...view.container.querySelectorAll('[data-highlighted]')].map((row) => row.closest('[data-message-id]')?.getAttribute('data-message-id'));
    press(rowOf(4).querySelector('[data-reply-preview]')!);
    await settle();
    expect(hook.value.jumpToMessage).toHaveBeenCalledWith(3);
    expect(highlighted()).toEqual(['3']);
    act(() => vi.advanceTimersByTime(1_000));
    press(rowOf(5).querySelector('[data-reply-preview]')!);
    await settle();
    act(() => vi.advanceTimersByTime(JUMP_HIGHLIGHT_MS - 1));
    expect(highlighted()).toEqual(['3']);
    act(() => vi.advanceTimersByTime(1));
    expect(highlighted()).toEqual([]);
  });

  it("opens the editor the composer asks for on a copy still on its way, and moves it to the server's message", () => {
    let composer: ChatInputSlotProps | null = null;
    function Composer(props: ChatInputSlotProps) {
      composer = props;
      return null;
    }
    const render = () =>
      view.render(
        <RootSlotsProvider value={{ chatInput: Composer }}>
          <MantineProvider>
            <ChatView channelId="c1" serverUrl={SERVER} members={[]} showMemberPane />
          </MantineProvider>
        </RootSlotsProvider>,
      );
    const sent = chatMessage(1, { senderId: ME, content: 'first' });
    const copy = { ...chatMessage(1_700_000_000_000, { senderId: ME, content: 'second', timestamp: '2024-04-03T09:00:00.000Z' }), status: 'pending' as const };
    hook.value = chatState({ messages: [sent, copy] });
    render();
    act(() => composer!.onRequestEdit(copy.id));
    const editorIn = (id: number) => view.container.querySelector<HTMLTextAreaElement>(`#message-row-${id} [data-inline-editor] textarea`);
    expect(editorIn(copy.id)?.value).toBe('second');

    const confirmed = chatMessage(2, { senderId: ME, content: 'second', timestamp: copy.timestamp });
    hook.value = chatState({ messages: [sent, confirmed] });
    render();
    expect(editorIn(2)?.value).toBe('second');
    expect(view.container.querySelectorAll('[data-inline-editor]')).toHaveLength(1);
  });

  it('offers no reply, edit or reaction on a copy that has not reached the server', () => {
    const pending = { ...chatMessage(1_700_000_000_000, { senderId: ME, timestamp: '2024-04-03T09:00:00Z' }), status: 'failed' as const };
    hook.value = chatState({ messages: [pending] });
    show();
    const row = view.container.querySelector<HTMLElement>('[data-message-row]')!;
    hover(row);
    expect(row.querySelector('[data-message-toolbar]')).toBeNull();
    press([...row.querySelectorAll('button')].find((b) => b.textContent === 'Retry')!);
    expect(hook.value.retryMessage).toHaveBeenCalledWith(1_700_000_000_000);
    press([...row.querySelectorAll('button')].find((b) => b.textContent === 'Discard')!);
    expect(hook.value.discardMessage).toHaveBeenCalledWith(1_700_000_000_000);
  });
});
