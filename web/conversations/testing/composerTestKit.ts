// Helpers of the composer and picker tests: records shaped like the store's, a socket that keeps
// what is sent, and ways to type and press keys in a React-controlled field.

import { act } from 'react';
import type { ChatMessage, Role, ServerMember } from '../../foundation/model';
import { testMember } from '../../foundation/testing/testMember';

export const SERVER = 'https://chat.example.com';
export const TOKEN = 'session-token-1';

export function memberOf(publicKey: string, username: string, nickname: string | null = null): ServerMember {
  return testMember(publicKey, username, { nickname });
}

export function roleOf(id: string, name: string, color = '#5865f2'): Role {
  return { id, name, color, isBuiltIn: false, display: 'none' };
}

export function messageOf(id: number, senderId: string, extra: Partial<ChatMessage> = {}): ChatMessage {
  return {
    id,
    content: `message ${id}`,
    roomId: 'general',
    senderId,
    senderName: senderId,
    timestamp: new Date(1_700_000_000_000 + id * 1000).toISOString(),
    ...extra,
  };
}

/** A socket that is open unless told otherwise, and keeps every message sent on it. */
export class RecordingSocket {
  readyState = 1;
  readonly sent: string[] = [];
  send(data: string): void {
    this.sent.push(data);
  }
  /** The "TYPING" notices sent, parsed. */
  typingNotices(): unknown[] {
    return this.sent.map((text) => JSON.parse(text) as unknown);
  }
}

const valueSetter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')!.set!;
const inputValueSetter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;

/** Replaces the field's text as typing would, with the caret at `caret` (the end by default). */
export function typeInto(field: HTMLTextAreaElement | HTMLInputElement, text: string, caret = text.length): void {
  act(() => {
    (field instanceof HTMLTextAreaElement ? valueSetter : inputValueSetter).call(field, text);
    field.setSelectionRange(caret, caret);
    field.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

export interface KeyOptions {
  shiftKey?: boolean;
  ctrlKey?: boolean;
  metaKey?: boolean;
  altKey?: boolean;
}

/** Dispatches a key press on the target; whether its default was suppressed. */
export function press(target: EventTarget, key: string, options: KeyOptions = {}): boolean {
  let event!: KeyboardEvent;
  act(() => {
    event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...options });
    target.dispatchEvent(event);
  });
  return event.defaultPrevented;
}

export function click(target: Element, options: MouseEventInit = {}): void {
  act(() => {
    target.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true, ...options }));
    target.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, ...options }));
  });
}

/** Lets promise chains run under fake timers. */
export async function flushPromises(rounds = 20): Promise<void> {
  for (let i = 0; i < rounds; i++) {
    await act(async () => {
      await Promise.resolve();
    });
  }
}

/** A promise with its resolver, for answers a test releases when it chooses. */
export function deferred<T>(): { promise: Promise<T>; resolve: (value: T) => void } {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => {
    resolve = r;
  });
  return { promise, resolve };
}
