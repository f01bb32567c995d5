// The actions offered over a hovered message: react, reply, edit (own messages) and delete, which
// appears only while Shift is held, so a message is never deleted by a stray click.

import { IconArrowBackUp, IconMoodSmile, IconPencil, IconTrash } from '@tabler/icons-react';
import type { CSSProperties, MouseEvent } from 'react';
import { COLOR } from '../../../ui';
import { useShiftHeld } from '../shift/useShiftHeld';

export interface HoverToolbarProps {
  own: boolean;
  canDelete: boolean;
  /** Gets the react button's screen rectangle, where the picker opens. */
  onReact: (anchor: DOMRect) => void;
  onReply: () => void;
  onEdit: () => void;
  onDelete: () => void;
}

const button: CSSProperties = {
  display: 'flex',
  alignItems: 'center',
  justifyContent: 'center',
  width: 28,
  height: 28,
  padding: 0,
  border: 'none',
  borderRadius: 4,
  background: 'transparent',
  color: COLOR.text,
  cursor: 'pointer',
};

export function HoverToolbar({ own, canDelete, onReact, onReply, onEdit, onDelete }: HoverToolbarProps) {
  const { held } = useShiftHeld();
  const openPicker = (event: MouseEvent<HTMLButtonElement>) => onReact(event.currentTarget.getBoundingClientRect());
  return (
    <div
      data-message-toolbar=""
      style={{
        position: 'absolute',
        top: -24,
        right: 8,
        zIndex: 2,
        display: 'flex',
        gap: 2,
        padding: 2,
        borderRadius: 6,
        border: `1px solid ${COLOR.border}`,
        background: COLOR.raised,
        userSelect: 'none',
        WebkitUserSelect: 'none',
      }}
    >
      <button type="button" aria-label="Add reaction" title="Add reaction" style={button} onClick={openPicker}>
        <IconMoodSmile size={18} />
      </button>
      <button type="button" aria-label="Reply" title="Reply" style={button} onClick={onReply}>
        <IconArrowBackUp size={18} />
      </button>
      {own && (
        <button type="button" aria-label="Edit" title="Edit" style={button} onClick={onEdit}>
          <IconPencil size={18} />
        </button>
      )}
      {held && canDelete && (
        <button type="button" aria-label="Delete" title="Delete" style={{ ...button, color: COLOR.red }} onClick={onDelete}>
          <IconTrash size={18} />
        </button>
      )}
    </div>
  );
}
