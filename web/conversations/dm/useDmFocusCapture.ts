// As in the channel composer: the send box takes the focus when the window gains it and when the
// conversation changes, and stray typing in the window lands in it.

import { useEffect, useRef, type RefObject } from 'react';
import { capturedCharacter, mayTakeFocus } from '../composer/focusCapture';

export function useDmFocusCapture(
  input: RefObject<HTMLInputElement | null>,
  friendKey: string,
  append: (character: string) => void,
): void {
  const latestAppend = useRef(append);
  useEffect(() => {
    latestAppend.current = append;
  });

  useEffect(() => {
    if (mayTakeFocus(document)) input.current?.focus();
  }, [friendKey, input]);

  useEffect(() => {
    const onFocus = () => {
      if (mayTakeFocus(document)) input.current?.focus();
    };
    const onKeyDown = (event: KeyboardEvent) => {
      const character = capturedCharacter(event, document);
      const element = input.current;
      if (character === null || !element || element.disabled) return;
      event.preventDefault();
      latestAppend.current(character);
      element.focus();
    };
    window.addEventListener('focus', onFocus);
    window.addEventListener('keydown', onKeyDown);
    return () => {
      window.removeEventListener('focus', onFocus);
      window.removeEventListener('keydown', onKeyDown);
    };
  }, [input]);
}
