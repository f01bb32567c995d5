import { IconChevronDown, IconChevronRight, IconHash, IconPlus, IconVolume } from '@tabler/icons-react';
import { useState, type MouseEvent } from 'react';
import { ContextMenu } from '../../foundation/overlay/ContextMenu';
import type { MenuOption } from '../../foundation/overlay/MenuOption';
import { COLOR, useHover } from '../../ui';
import { addChannelLabel, TEXT_CHANNEL, VOICE_CHANNEL } from './channelTexts';
import { Isolate } from '../../foundation/shell/Isolate';

export interface ChannelGroupHeaderProps {
  label: string;
  expanded: boolean;
  onToggle(): void;
  /** Opens the create-channel dialog for this group. */
  onAdd(type: 'text' | 'voice'): void;
  /** Pixels above the header; every group after the first has some. */
  topMargin: number;
}

export function ChannelGroupHeader({ label, expanded, onToggle, onAdd, topMargin }: ChannelGroupHeaderProps) {
  const [hovered, hover] = useHover();
  const [menuAt, setMenuAt] = useState<{ x: number; y: number } | null>(null);

  const options: MenuOption[] = [
    { label: TEXT_CHANNEL, icon: <IconHash size={14} />, onPress: () => onAdd('text') },
    { label: VOICE_CHANNEL, icon: <IconVolume size={14} />, onPress: () => onAdd('voice') },
  ];

  const openMenu = (event: MouseEvent) => {
    event.stopPropagation();
    setMenuAt({ x: event.clientX, y: event.clientY });
  };

  const Chevron = expanded ? IconChevronDown : IconChevronRight;
  return (
    <div
      data-group-header={label}
      {...hover}
      style={{ display: 'flex', alignItems: 'center', gap: 2, margin: `${topMargin}px 8px 2px 4px`, height: 24 }}
    >
      <div
        role="button"
        aria-expanded={expanded}
        onClick={onToggle}
        style={{
          display: 'flex',
          alignItems: 'center',
          gap: 2,
          flex: 1,
          minWidth: 0,
          cursor: 'pointer',
          color: hovered ? COLOR.text : COLOR.muted,
        }}
      >
        <Chevron size={12} style={{ flexShrink: 0 }} />
        <span
          style={{
            fontSize: 12,
            fontWeight: 700,
            letterSpacing: 1,
            textTransform: 'uppercase',
            whiteSpace: 'nowrap',
            overflow: 'hidden',
            textOverflow: 'ellipsis',
          }}
        >
          <Isolate>{label}</Isolate>
        </span>
      </div>
      <button
        type="button"
        aria-label={addChannelLabel(label)}
        onClick={openMenu}
        style={{
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'center',
          width: 20,
          height: 20,
          padding: 0,
          border: 'none',
          borderRadius: 4,
          background: 'transparent',
          color: hovered ? COLOR.text : COLOR.muted,
          cursor: 'pointer',
        }}
      >
        <IconPlus size={14} />
      </button>
      {menuAt !== null && <ContextMenu pos={menuAt} options={options} onClose={() => setMenuAt(null)} />}
    </div>
  );
}
