// A small button that copies a link to the clipboard and briefly confirms it.

import { IconCheck, IconCopy } from '@tabler/icons-react';
import { useEffect, useRef, useState, type MouseEvent } from 'react';
import { COLOR, useHover } from '../../ui';

export const COPIED_MS = 1500;

export interface CopyLinkButtonProps {
  url: string;
  size?: number;
}

export function CopyLinkButton({ url, size = 12 }: CopyLinkButtonProps) {
  const [copied, setCopied] = useState(false);
  const [hovered, hover] = useHover();
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);

  const copy = (event: MouseEvent) => {
    // The button sits on pressable things (link cards); the press is the button's alone.
    event.stopPropagation();
    event.preventDefault();
    // A missing or refusing clipboard is ignored.
    Promise.resolve()
      .then(() => navigator.clipboard.writeText(url))
      .then(
        () => {
          setCopied(true);
          clearTimeout(timer.current);
          timer.current = setTimeout(() => setCopied(false), COPIED_MS);
        },
        () => {},
      );
  };

  return (
    <button
      type="button"
      aria-label={copied ? 'Copied' : 'Copy link'}
      title={copied ? 'Copied' : 'Copy link'}
      onClick={copy}
      onMouseDown={(event) => event.stopPropagation()}
      {...hover}
      style={{
        display: 'inline-flex',
        alignItems: 'center',
        justifyContent: 'center',
        // Centred on the line of text it follows.
        verticalAlign: 'middle',
        padding: 3,
        border: 'none',
        borderRadius: 4,
        cursor: 'pointer',
        color: copied ? COLOR.green : COLOR.muted,
        background: hovered ? COLOR.raisedHover : 'transparent',
      }}
    >
      {copied ? <IconCheck size={size} /> : <IconCopy size={size} />}
    </button>
  );
}
