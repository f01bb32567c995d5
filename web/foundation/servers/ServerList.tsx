import { useRef, useState, type PointerEvent } from 'react';
import type { MenuOption } from '../overlay/MenuOption';
import type { ServerEntry } from '../model';
import { ServerIcon } from './ServerIcon';
import { dragStarted, iconIndexAt, moveEntry } from './serverOrder';

export interface ServerListProps {
  servers: readonly ServerEntry[];
  activeServerId: string | null;
  onSelect: (entry: ServerEntry) => void;
  contextOptions: (entry: ServerEntry) => MenuOption[];
  /** The whole list in its new order. */
  onReorder: (list: ServerEntry[]) => void;
}

interface Press {
  index: number;
  startY: number;
  pointerId: number;
  dragging: boolean;
}

/** The saved servers' icons, in rail order; a vertical drag moves an icon to another place. */
export function ServerList({ servers, activeServerId, onSelect, contextOptions, onReorder }: ServerListProps) {
  const slots = useRef<(HTMLDivElement | null)[]>([]);
  const press = useRef<Press | null>(null);
  // The click the browser sends after a drag's release must not select the server.
  const swallowClick = useRef(false);
  const [dragIndex, setDragIndex] = useState<number | null>(null);
  const [targetIndex, setTargetIndex] = useState<number | null>(null);

  const indexAt = (y: number) =>
    iconIndexAt(
      servers.map((_, i) => slots.current[i]?.getBoundingClientRect() ?? null),
      y,
    );

  const endPress = () => {
    press.current = null;
    setDragIndex(null);
    setTargetIndex(null);
  };

  const onPointerDown = (index: number, event: PointerEvent<HTMLButtonElement>) => {
    if (event.pointerType === 'mouse' && event.button !== 0) return;
    swallowClick.current = false;
    press.current = { index, startY: event.clientY, pointerId: event.pointerId, dragging: false };
    // Keeps the moves and the release coming to this icon while the pointer is over the others.
    event.currentTarget.setPointerCapture(event.pointerId);
  };

  const onPointerMove = (event: PointerEvent<HTMLButtonElement>) => {
    const current = press.current;
    if (!current || current.pointerId !== event.pointerId) return;
    if (!current.dragging) {
      if (!dragStarted(current.startY, event.clientY)) return;
      current.dragging = true;
      setDragIndex(current.index);
    }
    setTargetIndex(indexAt(event.clientY));
  };

  const onPointerUp = (event: PointerEvent<HTMLButtonElement>) => {
    const current = press.current;
    if (!current || current.pointerId !== event.pointerId) return;
    if (current.dragging) {
      swallowClick.current = true;
      // The browser sends that click in the same task as the release, if at all; a later one
      // (from the keyboard, say) is the user's own.
      setTimeout(() => {
        swallowClick.current = false;
      }, 0);
      const target = indexAt(event.clientY);
      if (target !== null && target !== current.index) onReorder(moveEntry(servers, current.index, target));
    }
    endPress();
  };

  const onPointerCancel = (event: PointerEvent<HTMLButtonElement>) => {
    if (press.current?.pointerId === event.pointerId) endPress();
  };

  const select = (entry: ServerEntry) => {
    if (swallowClick.current) {
      swallowClick.current = false;
      return;
    }
    onSelect(entry);
  };

  return (
    <>
      {servers.map((entry, index) => (
        <div
          key={entry.id}
          data-server-slot=""
          ref={(element) => {
            slots.current[index] = element;
          }}
          style={{ display: 'flex', flexShrink: 0 }}
        >
          <ServerIcon
            entry={entry}
            active={entry.id === activeServerId}
            onSelect={() => select(entry)}
            contextOptions={contextOptions(entry)}
            onPointerDown={(event) => onPointerDown(index, event)}
            onPointerMove={onPointerMove}
            onPointerUp={onPointerUp}
            onPointerCancel={onPointerCancel}
            dragging={index === dragIndex}
            dropTarget={targetIndex !== null && dragIndex !== null && index === targetIndex && index !== dragIndex}
          />
        </div>
      ))}
    </>
  );
}
