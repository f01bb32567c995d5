// The quick-reaction picker opened from a message's toolbar: the common emojis, then the
// server's own. It floats above everything, next to the button that opened it.

import { useEffect, useRef, type CSSProperties } from 'react';
import { createPortal } from 'react-dom';
import { useLayer } from '../../../foundation/overlay/layerStack';
import { useAppStore } from '../../../foundation/store/appStore';
import type { CustomEmoji } from '../../../foundation/model';
import { serverAssetUrl } from '../../media/mediaAddress';
import { PICKER_MAX_HEIGHT, PICKER_WIDTH, placeReactionPicker, type AnchorRect } from './pickerPlacement';
import { QUICK_REACTIONS } from './quickReactions';

export interface ReactionPickerProps {
  /** The screen rectangle of the button it opened from; nothing is shown without one. */
  anchor: AnchorRect | null;
  onSelect: (emoji: string) => void;
  onClose: () => void;
  serverUrl: string;
}

const NO_EMOJIS: CustomEmoji[] = [];

const grid: CSSProperties = { display: 'grid', gridTemplateColumns: 'repeat(8, 1fr)', gap: 2 };

const cell: CSSProperties = {
  display: 'flex',
  alignItems: 'center',
  justifyContent: 'center',
  height: 26,
  padding: 0,
  border: 'none',
  borderRadius: 4,
  background: 'transparent',
  cursor: 'pointer',
};

function hover(event: { currentTarget: HTMLElement }, on: boolean): void {
  event.currentTarget.style.background = on ? 'rgba(255,255,255,0.12)' : 'transparent';
}

export function ReactionPicker({ anchor, onSelect, onClose, serverUrl }: ReactionPickerProps) {
  if (anchor === null) return null;
  return createPortal(<OpenPicker anchor={anchor} onSelect={onSelect} onClose={onClose} serverUrl={serverUrl} />, document.body);
}

function OpenPicker({ anchor, onSelect, onClose, serverUrl }: ReactionPickerProps & { anchor: AnchorRect }) {
  const box = useRef<HTMLDivElement>(null);
  const customEmojis = useAppStore((s) => s.customEmojis[serverUrl]?.list) ?? NO_EMOJIS;
  const latestClose = useRef(onClose);
  latestClose.current = onClose;
  const zIndex = useLayer(true, onClose);

  useEffect(() => {
    const onPress = (event: MouseEvent) => {
      if (box.current && event.target instanceof Node && box.current.contains(event.target)) return;
      latestClose.current();
    };
    // One tick later, so the press that opened the picker does not close it again.
    const timer = setTimeout(() => document.addEventListener('mousedown', onPress), 0);
    return () => {
      clearTimeout(timer);
      document.removeEventListener('mousedown', onPress);
    };
  }, []);

  const choose = (emoji: string) => {
    onSelect(emoji);
    onClose();
  };

  const placement = placeReactionPicker(anchor, { width: window.innerWidth, height: window.innerHeight });
  return (
    <div
      ref={box}
      data-reaction-picker=""
      style={{
        position: 'fixed',
        left: placement.left,
        top: placement.top,
        bottom: placement.bottom,
        zIndex,
        width: PICKER_WIDTH,
        maxHeight: PICKER_MAX_HEIGHT,
        overflowY: 'auto',
        boxSizing: 'border-box',
        padding: 8,
        background: '#1a1a2e',
        border: '1px solid rgba(255,255,255,0.12)',
        borderRadius: 8,
        boxShadow: '0 8px 32px rgba(0,0,0,0.5)',
        userSelect: 'none',
        WebkitUserSelect: 'none',
      }}
    >
      <div style={grid}>
        {QUICK_REACTIONS.map((emoji) => (
          <button
            key={emoji}
            type="button"
            aria-label={emoji}
            style={{ ...cell, fontSize: 18 }}
            onMouseEnter={(event) => hover(event, true)}
            onMouseLeave={(event) => hover(event, false)}
            onClick={() => choose(emoji)}
          >
            {emoji}
          </button>
        ))}
      </div>
      {customEmojis.length > 0 && (
        <>
          <div style={{ margin: '8px 0 4px', fontSize: 11, fontWeight: 700, textTransform: 'uppercase', color: '#9ca3af' }}>Server</div>
          <div style={grid}>
            {customEmojis.map((emoji) => {
              const address = serverAssetUrl(serverUrl, emoji.url);
              return (
                <button
                  key={emoji.name}
                  type="button"
                  aria-label={`:${emoji.name}:`}
                  title={`:${emoji.name}:`}
                  style={cell}
                  onMouseEnter={(event) => hover(event, true)}
                  onMouseLeave={(event) => hover(event, false)}
                  onClick={() => choose(`:${emoji.name}:`)}
                >
                  {address !== null && <img src={address} alt={`:${emoji.name}:`} width={20} height={20} style={{ objectFit: 'contain' }} />}
                </button>
              );
            })}
          </div>
        </>
      )}
    </div>
  );
}
