// The emoji pop-up: the standard emojis by category, or the server's custom emojis. It stays
// mounted with the composer and keeps its tab and search while hidden.

import { useLayoutEffect, useRef, useState, type MouseEvent as ReactMouseEvent, type RefObject } from 'react';
import { createPortal } from 'react-dom';
import { useLayer } from '../../foundation/overlay/layerStack';
import { useAppStore } from '../../foundation/store/appStore';
import type { CustomEmoji } from '../../foundation/model';
import { EMOJI_CATEGORIES } from '../../messages/emoji/emojiCategories';
import { serverAssetUrl } from '../../messages/media/mediaAddress';
import { COLOR } from '../../ui';
import { searchStandardEmojis } from './emojiSearch';
import { EMOJI_PICKER_HEIGHT, EMOJI_PICKER_WIDTH, emojiPickerPosition, type PopupPosition } from './pickerPlacement';
import {
  customEmojiText,
  EMOJI_SEARCH_PLACEHOLDER,
  NO_CUSTOM_EMOJIS,
  serverTabLabel,
  STANDARD_TAB,
} from './pickerTexts';
import { ACCENT, popupSurface } from './popupStyle';
import { usePressOutside } from './usePressOutside';
import './pickers.css';

export interface EmojiPickerProps {
  open: boolean;
  /** The button the picker belongs to. */
  anchor: RefObject<HTMLElement | null>;
  /** The emoji itself, or ":name:" of a custom emoji; whether Shift was held. */
  onSelect: (text: string, shiftHeld: boolean) => void;
  onClose: () => void;
  serverUrl: string;
}

type EmojiTab = 'standard' | 'server';

const NO_EMOJIS: readonly CustomEmoji[] = [];

export function EmojiPicker({ open, anchor, onSelect, onClose, serverUrl }: EmojiPickerProps) {
  const [tab, setTab] = useState<EmojiTab>('standard');
  const [search, setSearch] = useState('');
  const [position, setPosition] = useState<PopupPosition | null>(null);
  const customEmojis = useAppStore((s) => s.customEmojis[serverUrl]?.list) ?? NO_EMOJIS;
  const popup = useRef<HTMLDivElement>(null);

  useLayoutEffect(() => {
    if (open && anchor.current) setPosition(emojiPickerPosition(anchor.current.getBoundingClientRect()));
  }, [open, anchor]);

  const zIndex = useLayer(open, onClose);
  usePressOutside(
    open,
    (event) => {
      const target = event.target as Node | null;
      return target !== null && (popup.current?.contains(target) === true || anchor.current?.contains(target) === true);
    },
    onClose,
  );

  if (!open || position === null) return null;

  const pick = (text: string, event: ReactMouseEvent) => {
    const shiftHeld = event.shiftKey;
    onSelect(text, shiftHeld);
    if (!shiftHeld) onClose();
  };

  const switchTab = (next: EmojiTab) => {
    setTab(next);
    setSearch('');
  };

  return createPortal(
    <div
      ref={popup}
      data-emoji-picker=""
      role="dialog"
      aria-label="Emoji"
      style={{
        ...popupSurface,
        position: 'fixed',
        zIndex,
        top: position.top,
        left: position.left,
        width: EMOJI_PICKER_WIDTH,
        height: EMOJI_PICKER_HEIGHT,
        display: 'flex',
        flexDirection: 'column',
      }}
    >
      <div role="tablist" style={{ display: 'flex', borderBottom: `1px solid ${COLOR.border}` }}>
        <TabButton active={tab === 'standard'} onPress={() => switchTab('standard')} label={STANDARD_TAB} />
        <TabButton active={tab === 'server'} onPress={() => switchTab('server')} label={serverTabLabel(customEmojis.length)} />
      </div>
      <div style={{ flex: 1, overflowY: 'auto', padding: 8 }}>
        {tab === 'standard' ? (
          <StandardEmojis search={search} onSearch={setSearch} onPick={pick} />
        ) : (
          <CustomEmojis emojis={customEmojis} serverUrl={serverUrl} onPick={pick} />
        )}
      </div>
    </div>,
    document.body,
  );
}

function TabButton({ active, onPress, label }: { active: boolean; onPress: () => void; label: string }) {
  return (
    <button
      type="button"
      role="tab"
      aria-selected={active}
      onClick={onPress}
      style={{
        flex: 1,
        padding: '8px 4px',
        border: 'none',
        borderBottom: `2px solid ${active ? ACCENT : 'transparent'}`,
        background: 'transparent',
        color: active ? COLOR.text : COLOR.muted,
        cursor: 'pointer',
        fontSize: 13,
        fontWeight: 600,
      }}
    >
      {label}
    </button>
  );
}

type PickEmoji = (text: string, event: ReactMouseEvent) => void;

function StandardEmojis({ search, onSearch, onPick }: { search: string; onSearch: (text: string) => void; onPick: PickEmoji }) {
  const found = searchStandardEmojis(search);
  return (
    <>
      <input
        type="text"
        value={search}
        placeholder={EMOJI_SEARCH_PLACEHOLDER}
        onChange={(event) => onSearch(event.target.value)}
        style={{
          width: '100%',
          boxSizing: 'border-box',
          marginBottom: 8,
          padding: '6px 8px',
          borderRadius: 6,
          border: `1px solid ${COLOR.border}`,
          background: COLOR.background,
          color: COLOR.text,
          fontSize: 13,
        }}
      />
      {found !== null ? (
        <EmojiGrid emojis={found} onPick={onPick} />
      ) : (
        EMOJI_CATEGORIES.map((category) => (
          <section key={category.label}>
            <div style={{ fontSize: 11, textTransform: 'uppercase', color: COLOR.muted, fontWeight: 700, margin: '6px 2px 4px' }}>
              {category.label}
            </div>
            <EmojiGrid emojis={category.emojis} onPick={onPick} />
          </section>
        ))
      )}
    </>
  );
}

function EmojiGrid({ emojis, onPick }: { emojis: readonly string[]; onPick: PickEmoji }) {
  return (
    <div className="emoji-picker-grid">
      {emojis.map((emoji, index) => (
        <button key={`${index}:${emoji}`} type="button" data-emoji={emoji} onClick={(event) => onPick(emoji, event)} className="emoji-picker-cell">
          {emoji}
        </button>
      ))}
    </div>
  );
}

function CustomEmojis({ emojis, serverUrl, onPick }: { emojis: readonly CustomEmoji[]; serverUrl: string; onPick: PickEmoji }) {
  if (emojis.length === 0) {
    return <div style={{ color: COLOR.muted, fontSize: 13, textAlign: 'center', padding: 16 }}>{NO_CUSTOM_EMOJIS}</div>;
  }
  return (
    <div className="emoji-picker-grid">
      {emojis.map((emoji) => {
        const address = serverAssetUrl(serverUrl, emoji.url);
        const text = customEmojiText(emoji.name);
        return (
          <button key={emoji.name} type="button" title={text} onClick={(event) => onPick(text, event)} className="emoji-picker-cell">
            {address !== null && <img src={address} alt={text} width={28} height={28} style={{ objectFit: 'contain' }} />}
          </button>
        );
      })}
    </div>
  );
}
