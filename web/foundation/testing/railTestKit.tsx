// Helpers shared by the component tests of the servers folder and the chat root.
import { MantineProvider } from '@mantine/core';
import { act, type ReactNode } from 'react';

export function inKit(node: ReactNode) {
  return <MantineProvider>{node}</MantineProvider>;
}

/** Lets pending promise chains run to their end. */
export async function settle(rounds = 5): Promise<void> {
  for (let i = 0; i < rounds; i++) await new Promise((resolve) => setTimeout(resolve, 0));
}

/** Runs the action inside act() and lets what it started settle. */
export async function acting(action: () => void): Promise<void> {
  await act(async () => {
    action();
    await settle();
  });
}

/** Types into a controlled input the way the browser reports it to React. */
export function typeInto(input: HTMLInputElement, value: string): void {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  setter.call(input, value);
  input.dispatchEvent(new Event('input', { bubbles: true }));
}

export function pressEnter(input: HTMLInputElement): void {
  input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
}

export function buttonLabelled(root: ParentNode, label: string): HTMLButtonElement | null {
  return [...root.querySelectorAll('button')].find((button) => button.textContent === label) ?? null;
}

export function inputWithPlaceholder(root: ParentNode, placeholder: string): HTMLInputElement | null {
  return [...root.querySelectorAll('input')].find((input) => input.placeholder === placeholder) ?? null;
}

export function dialogPanel(): HTMLElement | null {
  return document.body.querySelector<HTMLElement>('[role="dialog"]');
}

export function alertText(root: ParentNode): string | null {
  return root.querySelector('[role="alert"]')?.textContent ?? null;
}

/** A promise with its settling functions outside, for answers that arrive when the test says. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** Resizes the test window (happy-dom's own control), so media queries see the new width. */
export function setWindowWidth(width: number): void {
  (window as unknown as { happyDOM: { setViewport(size: { width: number }): void } }).happyDOM.setViewport({ width });
}
