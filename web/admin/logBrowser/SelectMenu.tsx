// A button showing the chosen option that opens a scrolling list of options.

import { useEffect, useRef, useState } from 'react';
import { COLOR } from '../../ui';
import type { MenuOption } from './logModel';

export interface SelectMenuProps {
  value: string;
  options: readonly MenuOption[];
  placeholder: string;
  onChange(value: string): void;
  name?: string;
}

export function SelectMenu({ value, options, placeholder, onChange, name }: SelectMenuProps) {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const current = options.find((option) => option.value === value);

  useEffect(() => {
    if (!open) return;
    const onDown = (event: MouseEvent) => {
      if (box.current && !box.current.contains(event.target as Node)) setOpen(false);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') setOpen(false);
    };
    document.addEventListener('mousedown', onDown);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onDown);
      document.removeEventListener('keydown', onKey);
    };
  }, [open]);

  return (
    <div ref={box} style={{ position: 'relative' }} data-select-menu={name ?? ''}>
      <button
        type="button"
        aria-haspopup="listbox"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
        style={{
          width: 220,
          display: 'flex',
          alignItems: 'center',
          gap: 6,
          padding: '6px 10px',
          borderRadius: 6,
          border: `1px solid ${COLOR.border}`,
          background: COLOR.raised,
          color: COLOR.text,
          cursor: 'pointer',
          fontSize: 13,
        }}
      >
        <span style={{ flex: 1, minWidth: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap', textAlign: 'left' }}>
          {current ? current.label : placeholder}
        </span>
        <span aria-hidden="true">▾</span>
      </button>
      {open && (
        <div
          role="listbox"
          style={{
            position: 'absolute',
            top: '100%',
            left: 0,
            marginTop: 4,
            minWidth: 260,
            maxHeight: 280,
            overflowY: 'auto',
            zIndex: 10,
            borderRadius: 6,
            border: `1px solid ${COLOR.border}`,
            background: COLOR.background,
            boxShadow: '0 6px 18px rgba(0,0,0,0.35)',
          }}
        >
          {options.map((option) => (
            <div
              key={option.value}
              role="option"
              aria-selected={option.value === value}
              data-option-value={option.value}
              onClick={() => {
                onChange(option.value);
                setOpen(false);
              }}
              style={{
                padding: '6px 10px',
                cursor: 'pointer',
                fontSize: 13,
                whiteSpace: 'nowrap',
                background: option.value === value ? COLOR.lightBlue : 'transparent',
              }}
            >
              {option.label}
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
