import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetApiClientForTests } from '../../foundation/session/apiClient';
import { useAppStore } from '../../foundation/store/appStore';
import type { ChatMessage } from '../../foundation/model';
import { resetStore } from '../../foundation/testing/rootTestKit';
import { installClient, jsonResponse, stubFetch, type RecordedRequest } from '../../foundation/testing/sessionTestKit';
import { useTestRoot } from '../../foundation/testing/testRoot';
import {
  click,
  flushPromises,
  memberOf,
  messageOf,
  press,
  RecordingSocket,
  roleOf,
  SERVER,
  TOKEN,
  typeInto,
} from '../testing/composerTestKit';
import { ME, resetFakeIdentity } from '../testing/fakeIdentity';
import { ChatInput, type ChatInputProps } from './ChatInput';
import { isolatedTexts } from '../../foundation/testing/isolation';

vi.mock('../../foundation/identity/IdentityGate', async () => ({
  useIdentity: (await import('../testing/fakeIdentity')).useFakeIdentity,
}));

const AL_KEY = 'A'.repeat(43);
const ALEX_KEY = 'X'.repeat(43);
const MEMBERS = [memberOf(AL_KEY, 'alice', 'Al'), memberOf(ALEX_KEY, 'alex', 'Alex'), memberOf(ME, 'robin')];

const view = useTestRoot();
let socket: RecordingSocket;
let sent: string[];
let requests: RecordedRequest[];
let uploadAnswer: () => Response;

beforeEach(() => {
  vi.useFakeTimers();
  resetStore();
  resetFakeIdentity();
  useAppStore.getState().setRoles(SERVER, [roleOf('r1', 'Mods', '#ff0000')]);
  useAppStore.getState().setCustomEmojis(SERVER, '1', [{ id: 'e1', name: 'fire_cat', url: '/emojis/fire_cat.png' }]);
  socket = new RecordingSocket();
  sent = [];
  installClient({ [SERVER]: TOKEN });
  let uploads = 0;
  uploadAnswer = () => jsonResponse({ url: `/uploads/media/file-${++uploads}.png` });
  requests = stubFetch((request) => (request.url === `${SERVER}/upload` ? uploadAnswer() : jsonResponse({ error: 'no' }, 404)));
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  resetApiClientForTests();
});

function props(overrides: Partial<ChatInputProps> = {}): ChatInputProps {
  return {
    channelId: 'general',
    serverUrl: SERVER,
    onSend: async (text) => {
      sent.push(text);
    },
    gifEnabled: true,
    socketRef: { current: socket as unknown as WebSocket },
    members: MEMBERS,
    messages: [],
    onRequestEdit: () => {},
    replyingTo: null,
    onCancelReply: () => {},
    ...overrides,
  };
}

function show(overrides: Partial<ChatInputProps> = {}): HTMLTextAreaElement {
  view.render(<ChatInput {...props(overrides)} />);
  return textArea();
}

const textArea = () => view.container.querySelector('textarea')!;
const all = (css: string) => [...document.body.querySelectorAll<HTMLElement>(css)];
const mentionKeys = () => all('[data-mention-key]').map((row) => row.dataset.mentionKey);
const highlightedMention = () => all('[data-mention-key][aria-selected="true"]').map((row) => row.dataset.mentionKey)[0];
const shortcodeNames = () => all('[data-shortcode]').map((row) => row.dataset.shortcode);
const highlightedShortcode = () => all('[data-shortcode][aria-selected="true"]').map((row) => row.dataset.shortcode)[0];
const sendButton = () => view.container.querySelector<HTMLButtonElement>('button[aria-label="Send"]')!;
const counter = () => view.container.querySelector<HTMLElement>('[data-remaining]')!;

async function sendWithEnter(field = textArea()): Promise<void> {
  press(field, 'Enter');
  await flushPromises();
}

describe('the mention list', () => {
  it('offers everyone, the roles and the members for a lone at-sign, and walks them round', () => {
    const field = show();
    typeInto(field, 'hi @');
    expect(mentionKeys()).toEqual(['everyone', 'role:r1', `member:${AL_KEY}`, `member:${ALEX_KEY}`, `member:${ME}`]);
    expect(highlightedMention()).toBe('everyone');
    expect(press(field, 'ArrowUp')).toBe(true);
    expect(highlightedMention()).toBe(`member:${ME}`);
    press(field, 'ArrowDown');
    expect(highlightedMention()).toBe('everyone');
  });

  it('draws role and member names direction-isolated', () => {
    const field = show();
    typeInto(field, 'hi @');
    const row = (key: string) => view.container.querySelector(`[data-mention-key="${key}"]`)!;
    expect(isolatedTexts(row('role:r1'))).toEqual(['Mods']);
    expect(isolatedTexts(row(`member:${AL_KEY}`))).toContain('Al');
  });

  it('offers nothing for an at-sign and a word in the middle of the text', () => {
    const field = show();
    typeInto(field, '@al and more');
    expect(mentionKeys()).toEqual([]);
  });

  it('sends a picked member as its key and a picked role as typed', async () => {
    const field = show();
    typeInto(field, '@A');
    press(field, 'ArrowDown');
    expect(highlightedMention()).toBe(`member:${ALEX_KEY}`);
    press(field, 'ArrowUp');
    press(field, 'Enter');
    expect(field.value).toBe('@Al ');
    typeInto(field, '@Al and @Mo');
    press(field, 'Tab');
    expect(field.value).toBe('@Al and @Mods ');
    await sendWithEnter(field);
    expect(sent).toEqual([`@${AL_KEY} and @Mods`]);
    expect(field.value).toBe('');
  });

  it('keeps each member of a shared label, and leaves "@Alex" and e-mail addresses alone', async () => {
    const twins = [memberOf(AL_KEY, 'al1', 'Al'), memberOf(ALEX_KEY, 'al2', 'Al')];
    const field = show({ members: twins });
    typeInto(field, '@al1');
    press(field, 'Enter');
    typeInto(field, `${field.value}mail al@Al.com, @Alex, and @al2`);
    press(field, 'Enter');
    await sendWithEnter(field);
    expect(sent).toEqual([`@${AL_KEY} mail al@Al.com, @Alex, and @${ALEX_KEY}`]);
  });

  it('closes on Escape and keeps the text', () => {
    const field = show();
    typeInto(field, 'hey @');
    press(field, 'Escape');
    expect(mentionKeys()).toEqual([]);
    expect(field.value).toBe('hey @');
  });

  it('picks a row that is pressed', () => {
    const field = show();
    typeInto(field, '@mo');
    click(all('[data-mention-key="role:r1"]')[0]!);
    expect(field.value).toBe('@Mods ');
  });
});

describe('the shortcode list', () => {
  it('shows custom emojis first, stops at its ends and inserts the shortcode', () => {
    const field = show();
    typeInto(field, 'so :fire');
    expect(shortcodeNames()).toEqual(['fire_cat', 'fire_alt']);
    press(field, 'ArrowUp');
    expect(highlightedShortcode()).toBe('fire_cat');
    press(field, 'ArrowDown');
    press(field, 'ArrowDown');
    expect(highlightedShortcode()).toBe('fire_alt');
    press(field, 'Enter');
    expect(field.value).toBe('so :fire_alt: ');
    expect(shortcodeNames()).toEqual([]);
  });

  it('offers the names containing 30 for a text ending in 12:30, and nothing for a lone colon', () => {
    useAppStore.getState().setCustomEmojis(SERVER, '2', [{ id: 'e2', name: 'party30', url: '/emojis/party30.png' }]);
    const field = show();
    typeInto(field, 'at 12:');
    expect(shortcodeNames()).toEqual([]);
    typeInto(field, 'at 12:30');
    expect(shortcodeNames()).toEqual(['party30']);
  });
});

describe('whole-token deletion', () => {
  it('Backspace right after a picked mention deletes all of it; after the same text typed by hand, it edits as usual', () => {
    const field = show();
    typeInto(field, 'hi @Al');
    expect(press(field, 'Backspace')).toBe(false);
    expect(field.value).toBe('hi @Al');

    typeInto(field, 'hi @');
    typeInto(field, 'hi @Al');
    press(field, 'Enter');
    expect(field.value).toBe('hi @Al ');
    typeInto(field, 'hi @Al', 6);
    expect(press(field, 'Backspace')).toBe(true);
    expect(field.value).toBe('hi ');
    expect(field.selectionStart).toBe(3);
  });

  it('Ctrl+Backspace right after :fire: deletes all six characters and leaves the caret there', () => {
    const field = show();
    typeInto(field, 'so :fire: ok', 9);
    expect(press(field, 'Backspace', { ctrlKey: true })).toBe(true);
    expect(field.value).toBe('so  ok');
    expect(field.selectionStart).toBe(3);
  });

  it('a deleted mention no longer turns into a key', async () => {
    const field = show();
    typeInto(field, '@Al');
    press(field, 'Enter');
    typeInto(field, '@Al', 3);
    press(field, 'Backspace');
    typeInto(field, '@Al typed');
    await sendWithEnter(field);
    expect(sent).toEqual(['@Al typed']);
  });
});

describe('sending', () => {
  it('Enter with an empty text does nothing; Shift+Enter breaks the line', async () => {
    const field = show();
    expect(press(field, 'Enter')).toBe(true);
    typeInto(field, '   ');
    await sendWithEnter(field);
    expect(sent).toEqual([]);
    typeInto(field, 'line');
    expect(press(field, 'Enter', { shiftKey: true })).toBe(false);
    expect(sent).toEqual([]);
  });

  it('clears the text before the hand-over and sends nothing twice while it is pending', async () => {
    let release!: () => void;
    const onSend = vi.fn(() => new Promise<void>((resolve) => (release = resolve)));
    const field = show({ onSend });
    typeInto(field, '  hello  ');
    press(field, 'Enter');
    expect(field.value).toBe('');
    typeInto(field, 'again');
    press(field, 'Enter');
    expect(onSend.mock.calls).toEqual([['hello']]);
    await act(async () => release());
    press(field, 'Enter');
    expect(onSend.mock.calls).toEqual([['hello'], ['again']]);
  });

  it('a text that grew past 1,024 characters shows 0 in red and cannot be sent', async () => {
    const field = show();
    typeInto(field, 'x'.repeat(900));
    expect(counter().textContent).toBe('124');
    typeInto(field, 'x'.repeat(1030));
    expect(counter().textContent).toBe('0');
    expect(counter().style.color).toContain('red');
    expect(sendButton().disabled).toBe(true);
    await sendWithEnter(field);
    expect(sent).toEqual([]);
  });

  it('counts the keys of picked mentions, so a text the server would refuse is never sent', async () => {
    const field = show();
    typeInto(field, '@');
    typeInto(field, '@Al');
    press(field, 'Enter');
    const filler = 'y'.repeat(1000 - field.value.length);
    typeInto(field, `@Al ${filler}`);
    expect(field.value).toHaveLength(1000);
    // "@Al" (3) becomes "@" and a 43-character key: 1,040 characters would go out.
    expect(counter().textContent).toBe('0');
    expect(sendButton().disabled).toBe(true);
    await sendWithEnter(field);
    expect(sent).toEqual([]);
  });

  it('hides the counter above 200 characters left', () => {
    const field = show();
    typeInto(field, 'x'.repeat(823));
    expect(counter().textContent).toBe('');
    typeInto(field, 'x'.repeat(824));
    expect(counter().textContent).toBe('200');
  });
});

describe('typing notices', () => {
  const notices = () => socket.typingNotices();

  it('two quick keystrokes send one notice; one 2.1 s after the last sends another', () => {
    const field = show();
    typeInto(field, 'h');
    vi.advanceTimersByTime(100);
    typeInto(field, 'he');
    expect(notices()).toEqual([{ type: 'TYPING', username: 'robin', channelId: 'general' }]);
    vi.advanceTimersByTime(2100);
    typeInto(field, 'hel');
    expect(notices()).toHaveLength(2);
  });

  it('keep coming every 2 s while the user types without a pause', () => {
    const field = show();
    let text = '';
    for (let i = 0; i < 25; i++) {
      text += 'a';
      typeInto(field, text);
      vi.advanceTimersByTime(200);
    }
    // Keystrokes at 0, 200, ..., 4,800 ms: notices at 0, 2,000 and 4,000 ms.
    expect(notices()).toHaveLength(3);
  });

  it('are not sent while the socket is not open', () => {
    socket.readyState = 3;
    const field = show();
    typeInto(field, 'h');
    expect(notices()).toEqual([]);
  });
});

describe('Up on an empty composer', () => {
  const messages: ChatMessage[] = [messageOf(1, ME), messageOf(2, ME), messageOf(3, 'other')];

  it.each<[string, ChatMessage[], number[]]>([
    ['edits the newest own message', messages, [2]],
    ['does nothing when the only own message was deleted', [messageOf(1, ME, { deletedAt: '2024-01-01T00:00:00Z' }), messageOf(2, 'other')], []],
  ])('%s', (_case, list, edited) => {
    const onRequestEdit = vi.fn();
    const field = show({ messages: list, onRequestEdit });
    press(field, 'ArrowUp');
    expect(onRequestEdit.mock.calls.map((call) => call[0])).toEqual(edited);
  });
});

describe('a change of channel', () => {
  it('clears the text, the lists and the picked mentions', async () => {
    const field = show();
    typeInto(field, '@Al');
    press(field, 'Enter');
    typeInto(field, '@Al @');
    show({ channelId: 'random' });
    expect(field.value).toBe('');
    expect(mentionKeys()).toEqual([]);
    typeInto(field, '@Al now');
    await sendWithEnter(field);
    expect(sent).toEqual(['@Al now']);
  });
});

describe('focus capture', () => {
  it('writes a stray key into the composer and focuses it', () => {
    const field = show();
    field.blur();
    expect(press(document.body, 'h')).toBe(true);
    expect(field.value).toBe('h');
    expect(document.activeElement).toBe(field);
  });

  it.each<[string, () => EventTarget, string, { ctrlKey?: boolean }]>([
    ['never Space', () => document.body, ' ', {}],
    ['not with Ctrl held', () => document.body, 'c', { ctrlKey: true }],
    ['not a named key', () => document.body, 'ArrowDown', {}],
    [
      'not while a dialog is open',
      () => {
        const dialog = document.createElement('div');
        dialog.setAttribute('role', 'dialog');
        document.body.appendChild(dialog);
        return document.body;
      },
      'h',
      {},
    ],
    [
      'not while a button has the focus',
      () => {
        const button = document.createElement('button');
        document.body.appendChild(button);
        button.focus();
        return button;
      },
      'h',
      {},
    ],
  ])('%s', (_case, target, key, options) => {
    const field = show();
    field.blur();
    const on = target();
    expect(press(on, key, options)).toBe(false);
    expect(field.value).toBe('');
    for (const extra of all('body > [role="dialog"], body > button')) extra.remove();
  });

  it('does not capture while the emoji picker is open', () => {
    const field = show();
    click(view.container.querySelector('button[title="Emoji"]')!);
    field.blur();
    press(document.body, 'h');
    expect(field.value).toBe('');
  });
});

describe('the reply bar', () => {
  it('names the author and shows mentions by name, and its close button cancels the reply', () => {
    const onCancelReply = vi.fn();
    show({ replyingTo: { id: 5, senderId: AL_KEY, content: `thanks @${ALEX_KEY}`, type: 'text' }, onCancelReply });
    const bar = view.container.querySelector<HTMLElement>('[data-reply-bar]')!;
    expect(bar.textContent).toBe('Replying to Al — thanks @Alex');
    expect(isolatedTexts(bar.querySelector('strong')!)).toEqual(['Al']);
    click(bar.querySelector('button')!);
    expect(onCancelReply).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['a GIF', { id: 1, senderId: 'nobody', content: 'x', type: 'gif' as const }, 'Replying to someone — 🖼 GIF'],
  ])('for %s', (_case, replyingTo, text) => {
    show({ replyingTo });
    expect(view.container.querySelector('[data-reply-bar]')!.textContent).toBe(text);
  });
});

describe('attachments', () => {
  const image = (name = 'cat.png') => new File(['png'], name, { type: 'image/png' });

  function choose(...files: File[]) {
    const chooser = view.container.querySelector<HTMLInputElement>('input[type="file"]')!;
    act(() => {
      Object.defineProperty(chooser, 'files', { value: files, configurable: true });
      chooser.dispatchEvent(new Event('change', { bubbles: true }));
    });
  }

  const tiles = () => all('[data-attachment]').map((tile) => tile.dataset.attachment);

  it('accepts images and videos, several at once', () => {
    show();
    const chooser = view.container.querySelector<HTMLInputElement>('input[type="file"]')!;
    expect(chooser.accept).toBe('image/*,video/mp4,video/webm');
    expect(chooser.multiple).toBe(true);
  });

  it('an image alone is sent as its full address', async () => {
    show();
    choose(image());
    expect(tiles()).toEqual(['cat.png']);
    click(sendButton());
    await flushPromises();
    const upload = requests.find((r) => r.url === `${SERVER}/upload`)!;
    expect(upload.method).toBe('POST');
    expect((upload.body as FormData).get('file')).toBeInstanceOf(File);
    expect(upload.headers.get('Content-Type')).toBeNull();
    expect(sent).toEqual([`${SERVER}/uploads/media/file-1.png`]);
    expect(tiles()).toEqual([]);
  });

  it('text and files go out together, the text first, each on its own line', async () => {
    const field = show();
    choose(image('a.png'), image('b.png'));
    typeInto(field, '  look @');
    typeInto(field, '  look @Al');
    press(field, 'Enter');
    await sendWithEnter(field);
    expect(sent).toEqual([`look @${AL_KEY}\n${SERVER}/uploads/media/file-1.png\n${SERVER}/uploads/media/file-2.png`]);
    expect(field.value).toBe('');
  });

  it.each<[string, () => Response, string]>([
    ['the server\'s error', () => jsonResponse({ error: 'File too large' }, 413), 'File too large'],
    ['a JSON answer without one', () => jsonResponse({}, 500), 'Upload failed (500)'],
    ['an answer that is not JSON', () => new Response('<html>', { status: 502 }), 'HTTP 502'],
  ])('a failed upload shows %s and keeps the text and the files', async (_case, answer, text) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    uploadAnswer = answer;
    const field = show();
    choose(image());
    typeInto(field, 'caption');
    await sendWithEnter(field);
    expect(view.container.querySelector('[role="alert"]')!.textContent).toBe(text);
    expect(field.value).toBe('caption');
    expect(tiles()).toEqual(['cat.png']);
    expect(sent).toEqual([]);
  });

  it('a text that the addresses would push past 1,024 characters is not sent', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const field = show();
    choose(image());
    typeInto(field, 'z'.repeat(1000));
    await sendWithEnter(field);
    expect(sent).toEqual([]);
    expect(view.container.querySelector('[role="alert"]')!.textContent).toContain('1024');
    expect(field.value).toHaveLength(1000);
    expect(tiles()).toEqual(['cat.png']);
  });

  it('disables the text area and the buttons while uploading', async () => {
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    stubFetch(async () => {
      await gate;
      return jsonResponse({ url: '/uploads/media/x.png' });
    });
    const field = show();
    choose(image());
    click(sendButton());
    await flushPromises();
    expect(field.disabled).toBe(true);
    expect(sendButton().disabled).toBe(true);
    expect(view.container.querySelector<HTMLButtonElement>('button[aria-label="Attach files"]')!.disabled).toBe(true);
    await act(async () => release());
    await flushPromises();
    expect(field.disabled).toBe(false);
    expect(sent).toEqual([`${SERVER}/uploads/media/x.png`]);
  });

  it('a remove button drops its file', () => {
    show();
    choose(image('a.png'), image('b.png'));
    click(all('[data-attachment="a.png"] button')[0]!);
    expect(tiles()).toEqual(['b.png']);
  });

  it('pasting an image attaches it instead of pasting', () => {
    const field = show();
    const file = image('pasted.png');
    let event!: Event;
    act(() => {
      event = new Event('paste', { bubbles: true, cancelable: true });
      Object.defineProperty(event, 'clipboardData', {
        value: { items: [{ kind: 'string', type: 'text/plain', getAsFile: () => null }, { kind: 'file', type: 'image/png', getAsFile: () => file }] },
      });
      field.dispatchEvent(event);
    });
    expect(event.defaultPrevented).toBe(true);
    expect(tiles()).toEqual(['pasted.png']);
  });
});

describe('the emoji picker', () => {
  it('inserts a pick at the caret and closes; Shift keeps it open for more', () => {
    const field = show();
    typeInto(field, 'ab', 1);
    act(() => field.dispatchEvent(new Event('select', { bubbles: true })));
    const button = view.container.querySelector<HTMLButtonElement>('button[title="Emoji"]')!;
    click(button);
    click(all('[data-emoji="😀"]')[0]!, { shiftKey: true });
    click(all('[data-emoji="😁"]')[0]!, { shiftKey: true });
    click(all('[data-emoji="😂"]')[0]!, { shiftKey: true });
    expect(field.value).toBe('a😀😁😂b');
    expect(all('[data-emoji-picker]')).toHaveLength(1);
    click(all('[data-emoji="🔥"]')[0]!);
    expect(field.value).toBe('a😀😁😂🔥b');
    expect(all('[data-emoji-picker]')).toHaveLength(0);
    act(() => vi.advanceTimersToNextFrame());
    expect(document.activeElement).toBe(field);
    expect(field.selectionStart).toBe(1 + '😀😁😂🔥'.length);
  });
});

describe('the GIF button', () => {
  it('exists only when the server offers GIFs', () => {
    show({ gifEnabled: false });
    expect(view.container.querySelector('button[title="Send a GIF"]')).toBeNull();
    show({ gifEnabled: true });
    expect(view.container.querySelector('button[title="Send a GIF"]')!.textContent).toBe('GIF');
  });

  it('toggles the GIF picker', () => {
    show();
    const button = view.container.querySelector<HTMLButtonElement>('button[title="Send a GIF"]')!;
    click(button);
    expect(all('[data-gif-picker]')).toHaveLength(1);
    expect(button.getAttribute('aria-pressed')).toBe('true');
    click(button);
    expect(all('[data-gif-picker]')).toHaveLength(0);
  });
});
