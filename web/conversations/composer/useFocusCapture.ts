// While a send box is shown (the channel composer's text area or a conversation's input), the
// window's stray typing lands in it (see focusCapture.ts for when a key counts as stray), and it
// takes the focus when the window gains it or the shown channel or conversation (`place`) changes.

import { useEffect, useRef, type RefObject } from 'react';
import { capturedCharacter, mayTakeFocus } from './focusCapture';

export function useFocusCapture(
  field: RefObject<HTMLTextAreaElement | HTMLInputElement | null>,
  place: string,
  append: (character: string) => void,
): void {
  const latestAppend = useRef(append);
  useEffect(() => {
    latestAppend.current = append;
  });

  useEffect(() => {
    if (mayTakeFocus(document)) field.current?.focus();
  }, [place, field]);

  useEffect(() => {
    const onFocus = () => {
      if (mayTakeFocus(document)) field.current?.focus();
    };
    const onKeyDown = (event: KeyboardEvent) => {
      const character = capturedCharacter(event, document);
      const element = field.current;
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
  }, [field]);
}
