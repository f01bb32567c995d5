import { MantineProvider } from '@mantine/core';
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../../foundation/store/appStore';
import type { ChatMessage } from '../../../foundation/model';
import { resetStore } from '../../../foundation/testing/rootTestKit';
import { useTestRoot } from '../../../foundation/testing/testRoot';
import { ANN, buttonsOf, chatMessage, hover, keyOn, keyUp, labelled, ME, press, SERVER, viewer } from '../testing/timelineTestKit';
import { MessageRow, type MessageRowProps } from './MessageRow';
import { PENDING_MARK_DELAY_MS } from './StatusMark';
import { testMember } from '../../../foundation/testing/testMember';
import { isolatedTexts, OVERRIDE_NAME } from '../../../foundation/testing/isolation';

const identity = vi.hoisted(() => ({ addFavGif: vi.fn(), removeFavGif: vi.fn() }));
vi.mock('../../../foundation/identity/IdentityGate', () => ({ useIdentity: () => identity }));

const handlers = () => ({
  onDelete: vi.fn(),
  onReact: vi.fn(),
  onRequestEdit: vi.fn(),
  onEditSubmit: vi.fn(),
  onEditCancel: vi.fn(),
  onEditDelete: vi.fn(),
  onRequestReply: vi.fn(),
  onJumpToMessage: vi.fn(),
  onRetry: vi.fn(),
  onDiscard: vi.fn(),
});

describe('MessageRow', () => {
  const view = useTestRoot();
  let calls = handlers();

  beforeEach(() => {
    resetStore();
    calls = handlers();
  });
  afterEach(() => {
    vi.useRealTimers();
    keyUp(window, 'Shift');
  });

  function show(message: ChatMessage, props: Partial<MessageRowProps> = {}) {
    view.render(
      <MantineProvider>
        <MessageRow message={message} serverUrl={SERVER} identity={viewer} showHeader isFirst={false} {...calls} {...props} />
      </MantineProvider>,
    );
  }
  const row = () => view.container.querySelector<HTMLElement>('[data-message-row]')!;
  const toolbar = () => view.container.querySelector<HTMLElement>('[data-message-toolbar]');

  it.each([
    ['the name the message carries', {}, { senderName: OVERRIDE_NAME }],
    ['the member nickname', { nickname: OVERRIDE_NAME }, {}],
  ])("draws the sender's name direction-isolated: %s", (_case, memberFields, messageFields) => {
    useAppStore.getState().setMembers(SERVER, 'senderName' in messageFields ? [] : [testMember(ANN, 'ann', memberFields)]);
    show(chatMessage(1, messageFields));
    expect(isolatedTexts(row().querySelector('[data-sender-name]')!)).toEqual([OVERRIDE_NAME]);
  });

  describe('toolbar', () => {
    it.each([
      ['own message', chatMessage(1, { senderId: ME }), [], ['Add reaction', 'Reply', 'Edit'], ['Add reaction', 'Reply', 'Edit', 'Delete']],
      ["someone else's message", chatMessage(1), [], ['Add reaction', 'Reply'], ['Add reaction', 'Reply']],
      ["someone else's, with delete_any_message", chatMessage(1), ['delete_any_message'], ['Add reaction', 'Reply'], ['Add reaction', 'Reply', 'Delete']],
    ])('%s: shown on hover, delete only while Shift is held', (_case, message, permissions, plain, withShift) => {
      useAppStore.getState().setMyPermissions(SERVER, permissions);
      show(message);
      expect(toolbar()).toBeNull();
      hover(row());
      expect(buttonsOf(toolbar()!)).toEqual(plain);
      keyOn(window, 'Shift');
      expect(buttonsOf(toolbar()!)).toEqual(withShift);
      keyUp(window, 'Shift');
      expect(buttonsOf(toolbar()!)).toEqual(plain);
      hover(row(), false);
      expect(toolbar()).toBeNull();
    });

    it.each([
      ['a pending copy', chatMessage(1, { senderId: ME, status: 'pending' }), {}],
      ['a failed copy', chatMessage(1, { senderId: ME, status: 'failed' }), {}],
      ['a deleted message', chatMessage(1, { senderId: ME, deletedAt: '2024-04-03T09:00:00Z' }), {}],
      ['the message being edited', chatMessage(1, { senderId: ME }), { isEditing: true }],
      ['a direct message', chatMessage(1, { senderId: ME }), { interactive: false }],
    ])('is not offered on %s', (_case, message, props) => {
      show(message, props);
      hover(row());
      keyOn(window, 'Shift');
      expect(toolbar()).toBeNull();
    });

    it('calls back reply, edit and delete (at once, without asking)', () => {
      const message = chatMessage(5, { senderId: ME });
      show(message);
      hover(row());
      press(labelled(toolbar()!, 'Reply')!);
      expect(calls.onRequestReply).toHaveBeenCalledWith(message);
      press(labelled(toolbar()!, 'Edit')!);
      expect(calls.onRequestEdit).toHaveBeenCalledWith(5);
      keyOn(window, 'Shift');
      press(labelled(toolbar()!, 'Delete')!);
      expect(calls.onDelete).toHaveBeenCalledWith(5);
    });
  });

  describe('unconfirmed copies', () => {
    it('offers retry and discard on a failed copy only', () => {
      const copy = chatMessage(1_700_000_000_000, { senderId: ME, timestamp: '2024-04-03T08:00:00Z' });
      show({ ...copy, status: 'failed' });
      expect(buttonsOf(view.container)).toEqual(['Retry', 'Discard']);
      press([...view.container.querySelectorAll('button')][0]!);
      expect(calls.onRetry).toHaveBeenCalledWith(1_700_000_000_000);
      press([...view.container.querySelectorAll('button')][1]!);
      expect(calls.onDiscard).toHaveBeenCalledWith(1_700_000_000_000);

      show({ ...copy, status: 'pending' });
      expect(buttonsOf(view.container)).toEqual([]);
    });

    it('shows the pending clock only after 300 ms, and drops it when the status changes', () => {
      vi.useFakeTimers();
      const pending = chatMessage(1, { senderId: ME, status: 'pending' });
      show(pending);
      const clock = () => view.container.querySelector('svg[data-status="pending"]');
      act(() => vi.advanceTimersByTime(PENDING_MARK_DELAY_MS - 1));
      expect(clock()).toBeNull();
      act(() => vi.advanceTimersByTime(1));
      expect(clock()).not.toBeNull();
      show({ ...pending, status: undefined });
      expect(clock()).toBeNull();
    });
  });

  describe('inline editor', () => {
    const message = chatMessage(7, { senderId: ME, content: '  first text ' });
    const area = () => view.container.querySelector('textarea')!;

    it('opens with the text, focused, the caret at the end, and the hint under it', () => {
      show(message, { isEditing: true });
      expect(area().value).toBe('  first text ');
      expect(document.activeElement).toBe(area());
      expect(area().selectionStart).toBe(13);
      expect(area().maxLength).toBe(1_024);
      expect(view.container.textContent).toContain('escape to cancel • enter to save');
    });

    type Outcome = { submit?: [number, string]; deleted?: number; cancelled?: boolean };
    it.each<[string, string, KeyboardEventInit, string, Outcome]>([
      ['Enter saves the trimmed text', 'Enter', {}, '  new text\n', { submit: [7, 'new text'] }],
      ['Enter with only white space deletes', 'Enter', {}, ' \n  ', { deleted: 7 }],
      ['Escape cancels', 'Escape', {}, 'changed', { cancelled: true }],
      ['Shift+Enter breaks the line', 'Enter', { shiftKey: true }, 'changed', {}],
    ])('%s', (_case, key, init, text, expected) => {
      show(message, { isEditing: true });
      act(() => {
        const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')!.set!;
        setter.call(area(), text);
        area().dispatchEvent(new Event('input', { bubbles: true }));
      });
      keyOn(area(), key, init);
      expect(calls.onEditSubmit.mock.calls).toEqual(expected.submit ? [expected.submit] : []);
      expect(calls.onEditDelete.mock.calls).toEqual(expected.deleted ? [[expected.deleted]] : []);
      expect(calls.onEditCancel).toHaveBeenCalledTimes(expected.cancelled ? 1 : 0);
    });

    it('shows why a save failed', () => {
      show(message, { isEditing: true, editError: 'Could not edit the message.' });
      expect(view.container.querySelector('[role="alert"]')?.textContent).toBe('Could not edit the message.');
    });
  });

  describe('reactions', () => {
    const reacted = chatMessage(9, {
      reactions: [
        { emoji: '👍', count: 2, users: [ANN, ME] },
        { emoji: ':party:', count: 1, users: [ANN] },
      ],
    });

    it('shows a chip per reaction, marks mine, and reacts on a press', () => {
      useAppStore.getState().setCustomEmojis(SERVER, '1', [{ name: 'party', url: '/emojis/party.png' }]);
      show(reacted);
      const chips = [...view.container.querySelectorAll<HTMLElement>('[data-reaction]')];
      expect(chips.map((chip) => [chip.dataset.reaction, chip.textContent, chip.getAttribute('aria-pressed')])).toEqual([
        ['👍', '👍2', 'true'],
        [':party:', '1', 'false'],
      ]);
      expect(chips[1]!.querySelector('img')?.getAttribute('src')).toBe(`${SERVER}/emojis/party.png`);
      press(chips[1]!);
      expect(calls.onReact).toHaveBeenCalledWith(9, ':party:');
    });

    it('shows no reactions in direct messages', () => {
      show(reacted, { interactive: false });
      expect(view.container.querySelector('[data-reaction]')).toBeNull();
    });

    it('picks a quick reaction or a server emoji from the picker, which then closes', async () => {
      useAppStore.getState().setCustomEmojis(SERVER, '1', [{ name: 'party', url: '/emojis/party.png' }]);
      show(chatMessage(9));
      hover(row());
      press(labelled(toolbar()!, 'Add reaction')!);
      const picker = () => document.querySelector<HTMLElement>('[data-reaction-picker]');
      expect(picker()!.querySelectorAll('button')).toHaveLength(25);
      expect(picker()!.textContent).toContain('Server');
      press(labelled(picker()!, '🔥')!);
      expect(calls.onReact).toHaveBeenLastCalledWith(9, '🔥');
      expect(picker()).toBeNull();

      hover(row());
      press(labelled(toolbar()!, 'Add reaction')!);
      press(labelled(picker()!, ':party:')!);
      expect(calls.onReact).toHaveBeenLastCalledWith(9, ':party:');
    });

    it('closes the picker on a press outside it, but not on the press that opened it', async () => {
      show(chatMessage(9));
      hover(row());
      press(labelled(toolbar()!, 'Add reaction')!);
      const picker = () => document.querySelector('[data-reaction-picker]');
      act(() => {
        document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
      });
      expect(picker()).not.toBeNull();
      await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
      act(() => {
        picker()!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
      });
      expect(picker()).not.toBeNull();
      act(() => {
        document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
      });
      expect(picker()).toBeNull();
      expect(calls.onReact).not.toHaveBeenCalled();
    });
  });

  describe('content forms', () => {
    const original = chatMessage(3, { content: 'the original', senderId: ANN });

    it.each([
      ['a reply to a loaded message', chatMessage(4, { replyToId: 3 }), { replyToTarget: original }, 'Annthe original', true],
      ['a reply to a GIF', chatMessage(4, { replyToId: 3 }), { replyToTarget: { ...original, type: 'gif' as const } }, 'Ann🖼 GIF', true],
      ['a reply known only from the server\'s copy', chatMessage(4, { replyToId: 3, replyTo: { id: 3, senderId: ANN, content: 'as embedded' } }), {}, 'Annas embedded', true],
      ['a reply to a message not loaded', chatMessage(4, { replyToId: 3 }), {}, 'Original message', false],
      ['a reply to a deleted message', chatMessage(4, { replyToId: 3 }), { replyToTarget: { ...original, deletedAt: 'x' } }, 'Original message was deleted', false],
      ['a reply to a deleted message, deleted messages shown', chatMessage(4, { replyToId: 3 }), { replyToTarget: { ...original, deletedAt: 'x' }, showDeletedMessages: true }, 'Original message was deleted', true],
    ])('%s', (_case, message, props: Partial<MessageRowProps>, text, pressable) => {
      useAppStore.getState().setMembers(SERVER, [
        { publicKey: ANN, username: 'Ann', nickname: null, status: 'online', role: 'member', customRoles: [], voiceBanned: false, chatBanned: false, timedOut: false, serverMuted: false, serverDeafened: false, timeoutUntil: null },
      ]);
      show(message, props);
      const preview = view.container.querySelector<HTMLElement>('[data-reply-preview]')!;
      expect(preview.textContent).toBe(text);
      press(preview);
      expect(calls.onJumpToMessage.mock.calls).toEqual(pressable ? [[3]] : []);
    });

    it('shows a deleted message without its reply, revealing its text only where the server allows it', () => {
      show(chatMessage(4, { replyToId: 3, content: 'secret', deletedAt: 'x' }), { replyToTarget: original });
      expect(view.container.querySelector('[data-reply-preview]')).toBeNull();
      expect(view.container.textContent).toContain('This message was deleted.');
      expect(view.container.textContent).not.toContain('Click to view');

      show(chatMessage(4, { content: 'secret', deletedAt: 'x' }), { showDeletedMessages: true });
      press([...view.container.querySelectorAll<HTMLElement>('[role="button"]')].find((b) => b.textContent === 'Click to view')!);
      expect(view.container.textContent).toContain('secret');
      press([...view.container.querySelectorAll<HTMLElement>('[role="button"]')].find((b) => b.textContent === '(deleted — click to hide)')!);
      expect(view.container.textContent).not.toContain('secret');
    });

    it('shows a GIF with its favourite star, and a GIF without its address as text', () => {
      const gif = chatMessage(6, { type: 'gif', content: 'dancing cat', gifUrl: 'https://gifs.test/s.gif', gifFullUrl: 'https://gifs.test/f.gif', gifAltText: 'dancing cat' });
      show(gif);
      expect(view.container.querySelector('[data-gif-view] img')?.getAttribute('src')).toBe('https://gifs.test/f.gif');
      press(labelled(view.container, 'Add to favourites')!);
      expect(identity.addFavGif).toHaveBeenCalledWith({
        id: 'https://gifs.test/f.gif',
        altText: 'dancing cat',
        gifUrl: 'https://gifs.test/s.gif',
        gifFullUrl: 'https://gifs.test/f.gif',
        gifWidth: 200,
        gifHeight: 150,
      });

      // Saved from this row (id: the address) or from the picker (the GIF service's id): one GIF.
      const saved = (id: string) => ({ id, altText: 'x', gifUrl: 'https://gifs.test/s.gif', gifFullUrl: 'https://gifs.test/f.gif', gifWidth: 1, gifHeight: 1 });
      for (const favGifs of [[saved('https://gifs.test/f.gif')], [saved('klipy-7')], [saved('klipy-7'), saved('https://gifs.test/f.gif')]]) {
        identity.removeFavGif.mockClear();
        show(gif, { identity: { ...viewer, favGifs } });
        expect(labelled(view.container, 'Remove from favourites')?.getAttribute('aria-pressed')).toBe('true');
        press(labelled(view.container, 'Remove from favourites')!);
        expect(identity.removeFavGif.mock.calls).toEqual(favGifs.map((fav) => [fav.id]));
      }
      show(gif, { identity: { ...viewer, favGifs: [{ ...saved('klipy-8'), gifFullUrl: 'https://gifs.test/other.gif' }] } });
      expect(labelled(view.container, 'Add to favourites')).not.toBeNull();

      show({ ...gif, gifFullUrl: undefined });
      expect(view.container.querySelector('[data-gif-view]')).toBeNull();
      expect(view.container.querySelector('[data-message-content]')?.textContent).toBe('dancing cat');
    });

    it.each([
      ['a mention of the viewer', chatMessage(9, { content: `hi @${ME}` }), 'mention'],
      ['@everyone', chatMessage(9, { content: 'hi @everyone' }), 'mention'],
      ['someone else', chatMessage(9, { content: `hi @${ANN}` }), 'plain'],
      ['a deleted mention', chatMessage(9, { content: `hi @${ME}`, deletedAt: 'x' }), 'plain'],
      ['a GIF whose text mentions the viewer', chatMessage(9, { type: 'gif', content: `@${ME}`, gifFullUrl: 'https://gifs.test/f.gif' }), 'plain'],
    ])('highlights %s', (_case, message, look) => {
      show(message);
      expect(row().dataset.look).toBe(look);
    });

    it('shows a line of the server as one bold line with its time, without actions', () => {
      show(chatMessage(8, { senderId: 'SERVER', content: 'Ann joined' }));
      const line = view.container.querySelector<HTMLElement>('[data-system-line]')!;
      expect(line.id).toBe('message-row-8');
      expect(line.querySelector('[data-message-time]')).not.toBeNull();
      expect(line.querySelector('[data-sender-name], img, button')).toBeNull();
      hover(line);
      expect(toolbar()).toBeNull();
    });
  });
});
