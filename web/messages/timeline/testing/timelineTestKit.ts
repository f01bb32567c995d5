// Shared by the timeline's component tests: messages, a viewer, and pointer and key events.

import { act } from 'react';
import { vi } from 'vitest';
import type { ChatMessage, Identity } from '../../../foundation/model';

export const SERVER = 'https://chat.example.com';
/** Public keys as the server writes them: 43 characters of URL-safe Base64. */
export const ME = `Me${'0'.repeat(41)}`;
export const ANN = `Ann${'0'.repeat(40)}`;

export const viewer: Identity = {
  publicKey: ME,
  username: 'me',
  pfp: null,
  encryptionPublicKey: '',
  servers: [],
  sessionTokens: {},
  favGifs: [],
};

const START = Date.parse('2024-04-03T08:00:00Z');

/** A confirmed text message; `id` n is sent n minutes after a fixed start, by Ann unless told. */
export function chatMessage(id: number, fields: Partial<ChatMessage> = {}): ChatMessage {
  return {
    id,
    content: `message ${id}`,
    roomId: 'c1',
    senderId: ANN,
    senderName: 'Ann',
    ...fields,
    timestamp: fields.timestamp ?? new Date(START + id * 60_000).toISOString(),
  };
}

/** Messages 1..count, one a minute, alternating between Ann and the viewer every ten. */
export function conversation(count: number, fields: Partial<ChatMessage> = {}): ChatMessage[] {
  return Array.from({ length: count }, (_, index) =>
    chatMessage(index + 1, { senderId: Math.floor(index / 10) % 2 === 0 ? ANN : ME, ...fields }),
  );
}

export function hover(element: Element, on = true): void {
  act(() => {
    element.dispatchEvent(new MouseEvent(on ? 'mouseover' : 'mouseout', { bubbles: true, relatedTarget: on ? document.body : null }));
  });
}

export function press(element: Element): void {
  act(() => {
    (element as HTMLElement).click();
  });
}

export function keyOn(target: EventTarget, key: string, init: KeyboardEventInit = {}): void {
  act(() => {
    target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init }));
  });
}

export function keyUp(target: EventTarget, key: string): void {
  act(() => {
    target.dispatchEvent(new KeyboardEvent('keyup', { key, bubbles: true }));
  });
}

export function labelled(root: ParentNode, label: string): HTMLElement | null {
  return root.querySelector<HTMLElement>(`[aria-label="${label}"]`);
}

export function buttonsOf(root: ParentNode): string[] {
  return [...root.querySelectorAll('button')].map((button) => button.getAttribute('aria-label') ?? button.textContent ?? '');
}

export interface FakeLayout {
  /** Moves the view and delivers the scroll event. */
  scrollTo(top: number): void;
  readonly scrollTop: number;
  readonly scrollHeight: number;
}

/**
 * Gives the list's scroller the layout happy-dom does not compute: a viewport of `viewport` px,
 * rows of `rowHeight` px each, spacers and the top line at their set heights, a scroll offset
 * clamped to the content, and the rows' places on screen (their bounding boxes, with the
 * scroller's top edge at 0).
 */
export function fakeLayout(scroller: HTMLElement, { viewport = 600, rowHeight = 50 } = {}): FakeLayout {
  let top = 0;
  const heightOf = (element: HTMLElement) =>
    element.matches('[data-message-id]') ? rowHeight : element.matches('[data-list-top], [data-spacer]') ? parseFloat(element.style.height) || 0 : 0;
  const laidOut = () => [...scroller.querySelectorAll<HTMLElement>('[data-list-top], [data-spacer], [data-message-id]')];
  const contentHeight = () => laidOut().reduce((height, element) => height + heightOf(element), 0);
  /** Where an element (or the row it belongs to) starts in the content, or null outside the list. */
  const contentTop = (element: Element): number | null => {
    const owner = element.closest<HTMLElement>('[data-message-id], [data-list-top], [data-spacer]');
    if (!owner || !scroller.contains(owner)) return null;
    let offset = 0;
    for (const each of laidOut()) {
      if (each === owner) return offset;
      offset += heightOf(each);
    }
    return null;
  };
  const box = (y: number, height: number) =>
    ({ top: y, bottom: y + height, y, height, left: 0, right: 0, x: 0, width: 0, toJSON: () => ({}) }) as DOMRect;
  const original = Element.prototype.getBoundingClientRect;
  vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
    if (this === scroller) return box(0, viewport);
    const at = contentTop(this);
    return at === null ? original.call(this) : box(at - top, rowHeight);
  });
  const clamp = (value: number) => Math.max(0, Math.min(value, Math.max(0, contentHeight() - viewport)));
  Object.defineProperty(scroller, 'clientHeight', { configurable: true, get: () => viewport });
  Object.defineProperty(scroller, 'scrollHeight', { configurable: true, get: contentHeight });
  Object.defineProperty(scroller, 'scrollTop', {
    configurable: true,
    get: () => top,
    set: (value: number) => {
      top = clamp(value);
    },
  });
  return {
    scrollTo(value) {
      top = clamp(value);
      act(() => {
        scroller.dispatchEvent(new Event('scroll'));
      });
    },
    get scrollTop() {
      return top;
    },
    get scrollHeight() {
      return contentHeight();
    },
  };
}

/** Ids of the mounted rows, in order. */
export function mountedIds(root: ParentNode): number[] {
  return [...root.querySelectorAll<HTMLElement>('[data-message-id]')].map((row) => Number(row.dataset.messageId));
}

/**
 * A ResizeObserver that reports every observed element at once as `height` px high: the rows'
 * measured heights in a document without layout.
 */
export function fixedHeightResizeObserver(height: number): typeof ResizeObserver {
  return class {
    constructor(private readonly callback: ResizeObserverCallback) {}
    observe(target: Element): void {
      const entry = { target, borderBoxSize: [{ blockSize: height, inlineSize: 0 }] } as unknown as ResizeObserverEntry;
      this.callback([entry], this as unknown as ResizeObserver);
    }
    unobserve(): void {}
    disconnect(): void {}
  } as unknown as typeof ResizeObserver;
}
