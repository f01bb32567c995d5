// The mention list over the composer; only the rows in view are drawn (see mentionListWindow.ts).

import { IconAt } from '@tabler/icons-react';
import { useLayoutEffect, useRef, useState } from 'react';
import { COLOR } from '../../ui';
import { completionListStyle } from './composerStyle';
import './composer.css';
import { MENTION_LIST_MAX_HEIGHT, MENTION_ROW_HEIGHT, scrollTopShowing, visibleRowRange } from './mentionListWindow';
import type { MentionSuggestion } from './mentionSuggestions';
import { Isolate } from '../../foundation/shell/Isolate';
import { safeRoleColor } from '../../foundation/schemas/roleColor';

export interface MentionListProps {
  rows: readonly MentionSuggestion[];
  highlighted: number;
  onPick: (row: MentionSuggestion) => void;
  /** Distance of the list's bottom edge from the composer's bottom edge. */
  bottom: number;
}

export function MentionList({ rows, highlighted, onPick, bottom }: MentionListProps) {
  const list = useRef<HTMLDivElement>(null);
  const [scrollTop, setScrollTop] = useState(0);

  // The highlighted row is brought into view, as little as needed.
  useLayoutEffect(() => {
    const element = list.current;
    if (!element) return;
    const next = scrollTopShowing(highlighted, element.scrollTop, rows.length);
    if (next !== element.scrollTop) element.scrollTop = next;
    setScrollTop(next);
  }, [highlighted, rows.length]);

  const [first, end] = visibleRowRange(scrollTop, rows.length);
  const drawn = [];
  for (let index = first; index < end; index++) {
    const row = rows[index]!;
    drawn.push(
      <div
        key={`${index}:${row.key}`}
        role="option"
        aria-selected={index === highlighted}
        data-mention-key={row.key}
        // The text area keeps the focus while a row is pressed.
        onMouseDown={(event) => event.preventDefault()}
        onClick={() => onPick(row)}
        className="composer-completion-row"
        style={{ position: 'absolute', top: index * MENTION_ROW_HEIGHT, left: 0, right: 0, height: MENTION_ROW_HEIGHT }}
      >
        <MentionRowContent row={row} />
      </div>,
    );
  }

  return (
    <div
      ref={list}
      role="listbox"
      data-mention-list=""
      onScroll={(event) => setScrollTop(event.currentTarget.scrollTop)}
      style={completionListStyle(bottom, MENTION_LIST_MAX_HEIGHT)}
    >
      <div style={{ position: 'relative', height: rows.length * MENTION_ROW_HEIGHT }}>{drawn}</div>
    </div>
  );
}

function MentionRowContent({ row }: { row: MentionSuggestion }) {
  switch (row.kind) {
    case 'everyone':
      return (
        <>
          <IconAt size={16} color={COLOR.muted} />
          <span>{row.label}</span>
        </>
      );
    case 'role':
      return (
        <>
          <span style={{ width: 10, height: 10, borderRadius: '50%', background: safeRoleColor(row.color) ?? undefined, flexShrink: 0 }} />
          <span>
            <Isolate>{row.label}</Isolate>
          </span>
        </>
      );
    case 'member':
      return (
        <>
          <span style={{ fontWeight: 700, overflow: 'hidden', textOverflow: 'ellipsis' }}>
            <Isolate>{row.label}</Isolate>
          </span>
          {row.username !== row.label && (
            <span style={{ fontSize: 12, color: COLOR.muted }}>
              <Isolate>{row.username}</Isolate>
            </span>
          )}
        </>
      );
  }
}
