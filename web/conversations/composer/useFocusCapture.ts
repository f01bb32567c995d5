// While the composer is shown, the window's stray typing lands in it (see focusCapture.ts for
// when a key counts as stray), and it takes the focus when the window gains it or the channel
// changes.

import { useEffect, useRef, type RefObject } from 'react';
import { capturedCharacter, mayTakeFocus } from './focusCapture';

export function useFocusCapture(
  textArea: RefObject<HTMLTextAreaElement | null>,
  channelId: string,
  append: (character: string) => void,
): void {
  const latestAppend = useRef(append);
  useEffect(() => {
    latestAppend.current = append;
  });

  useEffect(() => {
    if (mayTakeFocus(document)) textArea.current?.focus();
  }, [channelId, textArea]);

  useEffect(() => {
    const onFocus = () => {
      if (mayTakeFocus(document)) textArea.current?.focus();
    };
    const onKeyDown = (event: KeyboardEvent) => {
      const character = capturedCharacter(event, document);
      const element = textArea.current;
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
  }, [textArea]);
}
