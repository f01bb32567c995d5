// The composer's emoji button; it owns whether its picker is open.

import { IconMoodSmile } from '@tabler/icons-react';
import { useCallback, useRef, useState } from 'react';
import { EmojiPicker } from '../pickers/EmojiPicker';
import { iconButton } from './composerStyle';
import { EMOJI_BUTTON_TITLE } from './composerTexts';

export interface EmojiPickerButtonProps {
  serverUrl: string;
  onSelect: (text: string, shiftHeld: boolean) => void;
}

export function EmojiPickerButton({ serverUrl, onSelect }: EmojiPickerButtonProps) {
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const close = useCallback(() => setOpen(false), []);
  return (
    <>
      <button
        ref={button}
        type="button"
        title={EMOJI_BUTTON_TITLE}
        aria-label={EMOJI_BUTTON_TITLE}
        aria-expanded={open}
        onClick={() => setOpen((value) => !value)}
        style={iconButton}
      >
        <IconMoodSmile size={20} />
      </button>
      <EmojiPicker open={open} anchor={button} onSelect={onSelect} onClose={close} serverUrl={serverUrl} />
    </>
  );
}
