// The GIF pop-up: trending GIFs, a search, and the user's saved GIFs, in two columns. It is made
// when the composer's GIF button opens it and dropped when it closes, so each opening starts over.

import { useCallback, useEffect, useMemo, useRef, useState, type CSSProperties } from 'react';
import { createPortal } from 'react-dom';
import { isSavedGif, savedGifIds } from '../../foundation/identity/favGifs';
import { useIdentity } from '../../foundation/identity/IdentityGate';
import { useLayer } from '../../foundation/overlay/layerStack';
import { authedFetch } from '../../foundation/session/apiClient';
import { COLOR } from '../../ui';
import {
  gifAreaText,
  gifBrowserReducer,
  gifRequestPath,
  initialGifBrowser,
  LOADING_MORE_TEXT,
  nextPageToLoad,
  SEARCH_DEBOUNCE_MS,
  showsLoadingMore,
  type GifBrowserEvent,
  type GifBrowserState,
  type GifRequest,
  type GifTab,
} from './gifBrowser';
import { dealGifColumns, GIF_GAP } from './gifColumns';
import { readGifPage, readSavedGifs, type GifItem } from './gifItem';
import { GifTile } from './GifTile';
import { GIF_PICKER_HEIGHT, GIF_PICKER_WIDTH, gifPickerPosition, type AnchorRect } from './pickerPlacement';
import { GIF_ATTRIBUTION, GIF_SEARCH_PLACEHOLDER, SAVED_TAB, SEARCH_TAB, TRENDING_TAB } from './pickerTexts';
import { ACCENT, popupSurface } from './popupStyle';
import { usePressOutside } from './usePressOutside';

export interface GifPickerProps {
  serverUrl: string;
  /** The screen rectangle of the composer's GIF button. */
  anchorRect: AnchorRect & { bottom: number };
  onSelect: (gif: GifItem) => void;
  onClose: () => void;
}

const TABS: readonly [GifTab, string][] = [
  ['trending', TRENDING_TAB],
  ['search', SEARCH_TAB],
  ['favorites', SAVED_TAB],
];

const centredText: CSSProperties = { color: COLOR.muted, fontSize: 13, textAlign: 'center', padding: 16 };

function within(rect: AnchorRect & { bottom: number }, x: number, y: number): boolean {
  return x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom;
}

export function GifPicker({ serverUrl, anchorRect, onSelect, onClose }: GifPickerProps) {
  const { identity, addFavGif, removeFavGif } = useIdentity();
  const [position] = useState(() => gifPickerPosition(anchorRect, window.innerWidth));
  const [state, setState] = useState<GifBrowserState>(initialGifBrowser);
  // Events go through this at once, so two scroll events in one turn see the first one's load.
  const current = useRef(state);
  const apply = useCallback((event: GifBrowserEvent) => {
    current.current = gifBrowserReducer(current.current, event);
    setState(current.current);
  }, []);

  const seq = useRef(0);
  const aborts = useRef(new Set<AbortController>());
  const load = useCallback(
    (page: number) => {
      const { tab, query } = current.current;
      const request: GifRequest = { seq: ++seq.current, tab, query, page };
      apply({ type: 'load-started', request });
      const abort = new AbortController();
      aborts.current.add(abort);
      authedFetch(serverUrl, gifRequestPath(request), { signal: abort.signal })
        .then(async (response) => {
          const answer = response.ok ? readGifPage(await response.json()) : null;
          apply(answer ? { type: 'answered', request, answer } : { type: 'failed', request });
        })
        .catch(() => {
          if (!abort.signal.aborted) apply({ type: 'failed', request });
        })
        .finally(() => aborts.current.delete(abort));
    },
    [apply, serverUrl],
  );

  const debounce = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => {
    load(1);
    const inFlight = aborts.current;
    return () => {
      if (debounce.current !== null) clearTimeout(debounce.current);
      for (const abort of inFlight) abort.abort();
    };
  }, [load]);

  const search = useRef<HTMLInputElement>(null);
  useEffect(() => search.current?.focus(), []);

  const popup = useRef<HTMLDivElement>(null);
  usePressOutside(
    true,
    (event) =>
      popup.current?.contains(event.target as Node) === true || within(anchorRect, event.clientX, event.clientY),
    onClose,
  );
  const zIndex = useLayer(true, onClose);

  const selectTab = (tab: GifTab) => {
    apply({ type: 'tab', tab });
    if (tab === 'trending' || (tab === 'search' && current.current.query.trim() !== '')) load(1);
  };

  const type = (query: string) => {
    apply({ type: 'typed', query });
    if (debounce.current !== null) clearTimeout(debounce.current);
    debounce.current = setTimeout(() => {
      debounce.current = null;
      apply({ type: 'cleared' });
      load(1);
    }, SEARCH_DEBOUNCE_MS);
  };

  const onScroll = (element: HTMLDivElement) => {
    const page = nextPageToLoad(current.current, element.scrollHeight - element.scrollTop - element.clientHeight);
    if (page !== null) load(page);
  };

  const favGifs = identity.favGifs;
  const saved = useMemo(() => readSavedGifs(favGifs), [favGifs]);
  const toggleFavourite = (gif: GifItem) => {
    if (isSavedGif(favGifs, gif.gifFullUrl)) {
      for (const id of savedGifIds(favGifs, gif.gifFullUrl)) removeFavGif(id);
    } else {
      const { id, altText, gifUrl, gifFullUrl, gifWidth, gifHeight } = gif;
      addFavGif({ id, altText, gifUrl, gifFullUrl, gifWidth, gifHeight });
    }
  };

  const shown = state.tab === 'favorites' ? saved : state.results;
  const columns = useMemo(() => dealGifColumns(shown), [shown]);
  const areaText = gifAreaText(state, saved.length);

  return createPortal(
    <div
      ref={popup}
      data-gif-picker=""
      role="dialog"
      aria-label="GIFs"
      style={{
        ...popupSurface,
        position: 'fixed',
        zIndex,
        top: position.top,
        left: position.left,
        width: GIF_PICKER_WIDTH,
        height: GIF_PICKER_HEIGHT,
        display: 'flex',
        flexDirection: 'column',
      }}
    >
      <div style={{ padding: 8, display: 'flex', flexDirection: 'column', gap: 6 }}>
        <input
          ref={search}
          type="text"
          value={state.query}
          placeholder={GIF_SEARCH_PLACEHOLDER}
          onChange={(event) => type(event.target.value)}
          style={{
            width: '100%',
            boxSizing: 'border-box',
            padding: '6px 8px',
            borderRadius: 6,
            border: `1px solid ${COLOR.border}`,
            background: COLOR.background,
            color: COLOR.text,
            fontSize: 13,
          }}
        />
        <div role="tablist" style={{ display: 'flex', gap: 4 }}>
          {TABS.map(([tab, label]) => (
            <button
              key={tab}
              type="button"
              role="tab"
              aria-selected={state.tab === tab}
              onClick={() => selectTab(tab)}
              style={{
                flex: 1,
                padding: '4px 6px',
                border: 'none',
                borderRadius: 4,
                background: state.tab === tab ? ACCENT : 'transparent',
                color: state.tab === tab ? '#ffffff' : COLOR.muted,
                cursor: 'pointer',
                fontSize: 12,
                fontWeight: 600,
              }}
            >
              {label}
            </button>
          ))}
        </div>
      </div>
      <div
        data-gif-results=""
        onScroll={(event) => onScroll(event.currentTarget)}
        style={{ flex: 1, overflowY: 'auto', padding: '0 8px 8px' }}
      >
        {areaText !== null ? (
          <div style={centredText}>{areaText}</div>
        ) : (
          <div style={{ display: 'flex', gap: GIF_GAP, alignItems: 'flex-start' }}>
            {columns.map((column, index) => (
              <div key={index} style={{ flex: 1, minWidth: 0, display: 'flex', flexDirection: 'column', gap: GIF_GAP }}>
                {column.map((gif) => (
                  <GifTile
                    key={`${gif.id}\u0000${gif.gifFullUrl}`}
                    gif={gif}
                    isFavorited={isSavedGif(favGifs, gif.gifFullUrl)}
                    onSelect={(picked) => {
                      onSelect(picked);
                      onClose();
                    }}
                    onToggleFav={toggleFavourite}
                  />
                ))}
              </div>
            ))}
          </div>
        )}
        {showsLoadingMore(state) && <div style={centredText}>{LOADING_MORE_TEXT}</div>}
      </div>
      <div style={{ display: 'flex', justifyContent: 'flex-end', padding: '4px 8px', borderTop: `1px solid ${COLOR.border}` }}>
        <AttributionMark />
      </div>
    </div>,
    document.body,
  );
}

/** The GIF service's mark. */
function AttributionMark() {
  return (
    <svg role="img" aria-label={GIF_ATTRIBUTION} height={22} viewBox="0 0 96 22" style={{ display: 'block' }}>
      <text x="0" y="9" fontSize="7" fill={COLOR.muted} fontFamily="sans-serif">
        Powered by
      </text>
      <text x="0" y="20" fontSize="11" fontWeight="700" fill={COLOR.text} fontFamily="sans-serif" letterSpacing="1">
        KLIPY
      </text>
    </svg>
  );
}
