import { Tooltip } from '@mantine/core';
import type { PointerEventHandler } from 'react';
import { ContextMenuArea } from '../overlay/ContextMenu';
import { Isolate } from '../shell/Isolate';
import type { MenuOption } from '../overlay/MenuOption';
import type { ServerEntry } from '../model';
import { ACCENT, DROP_TARGET_BLUE, KICKED_RED, PENDING_GREY, railButtonStyle } from './railStyle';
import { serverInitials } from './serverInitials';

export interface ServerIconProps {
  entry: ServerEntry;
  active: boolean;
  onSelect: () => void;
  contextOptions: readonly MenuOption[];
  onPointerDown?: PointerEventHandler<HTMLButtonElement>;
  onPointerMove?: PointerEventHandler<HTMLButtonElement>;
  onPointerUp?: PointerEventHandler<HTMLButtonElement>;
  onPointerCancel?: PointerEventHandler<HTMLButtonElement>;
  /** This icon is being dragged. */
  dragging: boolean;
  /** Another icon is being dragged over this one. */
  dropTarget: boolean;
}

export function serverTooltip(entry: ServerEntry): string {
  if (entry.kicked) return `${entry.name} (removed)`;
  if (entry.pending) return `${entry.name} (pending)`;
  return entry.name;
}

/** The tooltip as drawn: the name isolated, the state after it. */
function serverTooltipLabel(entry: ServerEntry) {
  const state = entry.kicked ? ' (removed)' : entry.pending ? ' (pending)' : '';
  return (
    <>
      <Isolate>{entry.name}</Isolate>
      {state}
    </>
  );
}

/** Always 2 px wide, so the initials do not move when the border changes. */
function borderOf(entry: ServerEntry, active: boolean, dropTarget: boolean): { borderStyle: string; borderColor: string } {
  if (dropTarget) return { borderStyle: 'solid', borderColor: DROP_TARGET_BLUE };
  if (entry.kicked) return { borderStyle: 'dashed', borderColor: KICKED_RED };
  if (entry.pending) return { borderStyle: 'dashed', borderColor: PENDING_GREY };
  if (active) return { borderStyle: 'solid', borderColor: ACCENT };
  return { borderStyle: 'solid', borderColor: 'transparent' };
}

function opacityOf(entry: ServerEntry, dragging: boolean): number {
  if (dragging) return 0.5;
  return entry.kicked || entry.pending ? 0.45 : 1;
}

export function ServerIcon({
  entry,
  active,
  onSelect,
  contextOptions,
  onPointerDown,
  onPointerMove,
  onPointerUp,
  onPointerCancel,
  dragging,
  dropTarget,
}: ServerIconProps) {
  const label = serverTooltip(entry);
  return (
    <ContextMenuArea options={contextOptions}>
      <Tooltip label={serverTooltipLabel(entry)} position="right" withArrow>
        <button
          type="button"
          aria-label={label}
          aria-current={active ? 'true' : undefined}
          onClick={onSelect}
          onPointerDown={onPointerDown}
          onPointerMove={onPointerMove}
          onPointerUp={onPointerUp}
          onPointerCancel={onPointerCancel}
          style={{
            ...railButtonStyle,
            ...borderOf(entry, active, dropTarget),
            opacity: opacityOf(entry, dragging),
            // A touch or pen drag must move the icon, not scroll the rail.
            touchAction: 'none',
            userSelect: 'none',
          }}
        >
          <Isolate>{serverInitials(entry.name)}</Isolate>
        </button>
      </Tooltip>
    </ContextMenuArea>
  );
}
