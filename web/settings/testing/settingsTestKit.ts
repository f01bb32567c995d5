// DOM helpers shared by the settings sheet's tests.
import { act } from 'react';
import { typeInto } from '../../foundation/testing/identityTestHost';

/** Lets the effects and promise chains started by the last render run once. */
export const flush = () => act(async () => new Promise((resolve) => setTimeout(resolve, 0)));

/** The button inside `element` showing exactly `text`; undefined when there is none. */
export function buttonIn(element: Element, text: string): HTMLButtonElement {
  return [...element.querySelectorAll('button')].find((b) => b.textContent === text)!;
}

/** Types into a controlled input inside act, the way the browser reports it to React. */
export function type(input: HTMLInputElement, value: string) {
  act(() => typeInto(input, value));
}
