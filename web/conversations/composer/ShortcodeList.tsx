// The shortcode list over the composer: custom emojis by their image, standard ones by the emoji.

import { useEffect, useRef } from 'react';
import { completionListStyle } from './composerStyle';
import './composer.css';
import type { EmojiSuggestion } from './shortcodeSuggestions';

export interface ShortcodeListProps {
  rows: readonly EmojiSuggestion[];
  highlighted: number;
  onPick: (row: EmojiSuggestion) => void;
  bottom: number;
}

const SHORTCODE_LIST_MAX_HEIGHT = 220;
const ROW_HEIGHT = 32;

export function ShortcodeList({ rows, highlighted, onPick, bottom }: ShortcodeListProps) {
  const list = useRef<HTMLDivElement>(null);
  useEffect(() => {
    list.current?.children[highlighted]?.scrollIntoView?.({ block: 'nearest' });
  }, [highlighted, rows.length]);

  return (
    <div ref={list} role="listbox" data-shortcode-list="" style={completionListStyle(bottom, SHORTCODE_LIST_MAX_HEIGHT)}>
      {rows.map((row, index) => (
        <div
          key={`${index}:${row.name}`}
          role="option"
          aria-selected={index === highlighted}
          data-shortcode={row.name}
          onMouseDown={(event) => event.preventDefault()}
          onClick={() => onPick(row)}
          className="composer-completion-row"
          style={{ height: ROW_HEIGHT }}
        >
          {'imageUrl' in row ? (
            <img src={row.imageUrl} alt="" width={20} height={20} style={{ objectFit: 'contain' }} />
          ) : (
            <span style={{ fontSize: 18, width: 20, textAlign: 'center' }}>{row.emoji}</span>
          )}
          <span>{`:${row.name}:`}</span>
        </div>
      ))}
    </div>
  );
}
