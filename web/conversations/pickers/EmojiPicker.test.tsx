import { act, createRef, useState } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../foundation/store/appStore';
import { resetStore } from '../../foundation/testing/rootTestKit';
import { useTestRoot } from '../../foundation/testing/testRoot';
import { click, SERVER, typeInto } from '../testing/composerTestKit';
import { EmojiPicker } from './EmojiPicker';

const view = useTestRoot();
let picks: [string, boolean][];

beforeEach(() => {
  resetStore();
  picks = [];
});

const anchor = createRef<HTMLButtonElement>();
let setOpen: (open: boolean) => void = () => {};

function Harness() {
  const [open, setOpenState] = useState(true);
  setOpen = setOpenState;
  return (
    <>
      <button ref={anchor} type="button">anchor</button>
      <EmojiPicker open={open} anchor={anchor} onSelect={(text, shift) => picks.push([text, shift])} onClose={() => setOpenState(false)} serverUrl={SERVER} />
    </>
  );
}

const picker = () => document.body.querySelector<HTMLElement>('[data-emoji-picker]');
const tabs = () => [...picker()!.querySelectorAll<HTMLButtonElement>('[role="tab"]')];
const search = () => picker()!.querySelector<HTMLInputElement>('input')!;
const emojis = () => [...picker()!.querySelectorAll<HTMLElement>('[data-emoji]')].map((cell) => cell.dataset.emoji);
const headings = () => [...picker()!.querySelectorAll('section > div:first-child')].map((h) => h.textContent);

describe('EmojiPicker', () => {
  it('shows the six categories under their headings, 140 emojis', () => {
    view.render(<Harness />);
    expect(headings()).toEqual(['Smileys', 'Gestures', 'Hearts', 'Gaming', 'Animals', 'Objects']);
    expect(emojis()).toHaveLength(140);
    expect(search().placeholder).toBe('Search emoji…');
  });

  it('finds emojis by their characters only', () => {
    view.render(<Harness />);
    typeInto(search(), 'cat');
    expect(emojis()).toEqual([]);
    typeInto(search(), '🐱');
    expect(emojis()).toEqual(['🐱']);
  });

  it('selects and closes, or with Shift stays open', () => {
    view.render(<Harness />);
    const cell = (emoji: string) => picker()!.querySelector<HTMLElement>(`[data-emoji="${emoji}"]`)!;
    click(cell('👍'), { shiftKey: true });
    click(cell('🔥'), { shiftKey: true });
    expect(picker()).not.toBeNull();
    click(cell('🎉'));
    expect(picks).toEqual([
      ['👍', true],
      ['🔥', true],
      ['🎉', false],
    ]);
    expect(picker()).toBeNull();
  });

  it.each([
    ['no custom emojis', [], '✨ Server', 'No custom emojis yet'],
    ['two custom emojis', [{ id: '1', name: 'blob', url: '/e/blob.png' }, { id: '2', name: 'cat', url: '/e/cat.png' }], '✨ Server (2)', ''],
  ])('the server tab with %s', (_case, list, label, text) => {
    useAppStore.getState().setCustomEmojis(SERVER, 'v1', list);
    view.render(<Harness />);
    expect(tabs().map((tab) => tab.textContent)).toEqual(['😊 Standard', label]);
    click(tabs()[1]!);
    expect(picker()!.textContent).toContain(text);
  });

  it('selects a custom emoji as its shortcode, showing its image titled with it', () => {
    useAppStore.getState().setCustomEmojis(SERVER, 'v1', [{ id: '1', name: 'blob', url: '/e/blob.png' }]);
    view.render(<Harness />);
    click(tabs()[1]!);
    const cell = picker()!.querySelector<HTMLButtonElement>('button[title=":blob:"]')!;
    expect(cell.querySelector('img')!.getAttribute('src')).toBe(`${SERVER}/e/blob.png`);
    click(cell);
    expect(picks).toEqual([[':blob:', false]]);
  });

  it('keeps its search while hidden; switching tabs clears it', () => {
    view.render(<Harness />);
    typeInto(search(), '🐶');
    act(() => setOpen(false));
    act(() => setOpen(true));
    expect(search().value).toBe('🐶');
    click(tabs()[1]!);
    click(tabs()[0]!);
    expect(search().value).toBe('');
  });

  it('closes on a press outside it and its button, once the opening press has passed', () => {
    vi.useFakeTimers();
    try {
      view.render(<Harness />);
      act(() => document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true })));
      expect(picker()).not.toBeNull();
      act(() => vi.advanceTimersByTime(0));
      act(() => anchor.current!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true })));
      act(() => search().dispatchEvent(new MouseEvent('mousedown', { bubbles: true })));
      expect(picker()).not.toBeNull();
      act(() => document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true })));
      expect(picker()).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });
});
