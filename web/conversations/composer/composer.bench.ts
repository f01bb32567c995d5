// Timing of the composer on a server with 5,000 members: a keystroke (plain, and while a mention
// is being completed), opening the "@" list of every member, and opening the emoji picker.
// Prints figures, asserts nothing. Run from web/: npx vitest bench --run conversations/composer/composer.bench.ts

import { act, createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { bench, describe, vi } from 'vitest';
import { useAppStore } from '../../foundation/store/appStore';
import { memberOf, RecordingSocket, roleOf, SERVER } from '../testing/composerTestKit';
import { buildMentionSuggestions } from './mentionSuggestions';
import { ChatInput } from './ChatInput';

vi.mock('../../foundation/identity/IdentityGate', async () => ({
  useIdentity: (await import('../testing/fakeIdentity')).useFakeIdentity,
}));

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

const MEMBERS = Array.from({ length: 5000 }, (_, i) =>
  memberOf(`K${String(i).padStart(42, '0')}`, `user${i}`, i % 3 === 0 ? `Nick ${i}` : null),
);
const ROLES = Array.from({ length: 20 }, (_, i) => roleOf(`r${i}`, `Role ${i}`));

function mountComposer() {
  useAppStore.getState().setRoles(SERVER, ROLES);
  const container = document.createElement('div');
  document.body.appendChild(container);
  const root = createRoot(container);
  const socket = new RecordingSocket();
  act(() =>
    root.render(
      createElement(ChatInput, {
        channelId: 'general',
        serverUrl: SERVER,
        onSend: () => {},
        gifEnabled: true,
        socketRef: { current: socket as unknown as WebSocket },
        members: MEMBERS,
        messages: [],
        onRequestEdit: () => {},
        replyingTo: null,
        onCancelReply: () => {},
      }),
    ),
  );
  return container;
}

const setValue = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')!.set!;

function type(field: HTMLTextAreaElement, text: string): void {
  act(() => {
    setValue.call(field, text);
    field.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

describe('composer with 5,000 members', () => {
  const container = mountComposer();
  const field = container.querySelector('textarea')!;
  const emojiButton = container.querySelector<HTMLButtonElement>('button[title="Emoji"]')!;
  let flip = false;

  bench('keystroke, no completion', () => {
    flip = !flip;
    type(field, flip ? 'hello there' : 'hello ther');
  });

  bench('keystroke while completing a mention ("@use" -> "@user")', () => {
    flip = !flip;
    type(field, flip ? 'hi @user' : 'hi @use');
  });

  bench('"@" list of every member opens (and closes)', () => {
    type(field, 'hi @');
    type(field, 'hi');
  });

  bench('emoji picker opens (and closes)', () => {
    act(() => emojiButton.click());
    act(() => emojiButton.click());
  });

  bench('mention rows for "a" (list building only)', () => {
    buildMentionSuggestions('a', ROLES, MEMBERS);
  });
});
