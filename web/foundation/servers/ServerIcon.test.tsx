import { act } from 'react';
import { describe, expect, it, vi } from 'vitest';
import type { ServerEntry } from '../model';
import { useTestRoot } from '../testing/testRoot';
import { inKit } from '../testing/railTestKit';
import { ServerIcon, serverTooltip } from './ServerIcon';

const ENTRY: ServerEntry = { id: 'a', name: 'Alpha Beta Gamma', url: 'https://alpha.example' };

describe('serverTooltip', () => {
  it.each([
    [ENTRY, 'Alpha Beta Gamma'],
    [{ ...ENTRY, pending: true }, 'Alpha Beta Gamma (pending)'],
    [{ ...ENTRY, kicked: true }, 'Alpha Beta Gamma (removed)'],
    [{ ...ENTRY, kicked: true, pending: true }, 'Alpha Beta Gamma (removed)'],
  ])('%j', (entry, expected) => {
    expect(serverTooltip(entry)).toBe(expected);
  });
});

describe('ServerIcon', () => {
  const view = useTestRoot();

  function show(entry: ServerEntry, flags: { active?: boolean; dragging?: boolean; dropTarget?: boolean } = {}, onSelect = vi.fn()) {
    view.render(
      inKit(
        <ServerIcon
          entry={entry}
          active={flags.active ?? false}
          dragging={flags.dragging ?? false}
          dropTarget={flags.dropTarget ?? false}
          onSelect={onSelect}
          contextOptions={[{ label: 'Copy URL', onPress: () => undefined }]}
        />,
      ),
    );
    return view.container.querySelector('button')!;
  }

  it('is a round button with the initials of the first two words', () => {
    const onSelect = vi.fn();
    const button = show(ENTRY, {}, onSelect);
    expect(button.textContent).toBe('AB');
    expect(button.style.borderRadius).toBe('50%');
    expect(button.style.opacity).toBe('1');
    act(() => button.click());
    expect(onSelect).toHaveBeenCalledTimes(1);
  });

  it('draws the active one with a 2 px accent border', () => {
    const active = show(ENTRY, { active: true });
    expect(active.style.borderWidth).toBe('2px');
    expect(active.style.borderStyle).toBe('solid');
    expect(active.style.borderColor).toMatch(/^var\(--mantine-primary-color-filled/);
  });

  it('draws a pending one faded with a grey dashed border, a kicked one with a red one', () => {
    const pending = show({ ...ENTRY, pending: true }, { active: true });
    expect(pending.style.opacity).toBe('0.45');
    expect(pending.style.borderWidth).toBe('2px');
    expect(pending.style.borderStyle).toBe('dashed');
    expect(pending.style.borderColor).toMatch(/^(#72767d|rgb\(114, 118, 125\))$/);
    expect(pending.getAttribute('aria-label')).toBe('Alpha Beta Gamma (pending)');
    const kicked = show({ ...ENTRY, kicked: true });
    expect(kicked.style.opacity).toBe('0.45');
    expect(kicked.style.borderStyle).toBe('dashed');
    expect(kicked.style.borderColor).toMatch(/^(#ed4245|rgb\(237, 66, 69\))$/);
    expect(kicked.getAttribute('aria-label')).toBe('Alpha Beta Gamma (removed)');
  });

  it('draws the dragged icon at half opacity and the drop target with a blue border', () => {
    expect(show({ ...ENTRY, pending: true }, { dragging: true }).style.opacity).toBe('0.5');
    const target = show(ENTRY, { dropTarget: true });
    expect(target.style.borderStyle).toBe('solid');
    expect(target.style.borderColor).toMatch(/^(#3b82f6|rgb\(59, 130, 246\))$/);
  });

  it('opens the given options on a right-click', () => {
    const button = show(ENTRY);
    act(() => {
      button.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: 10, clientY: 10 }));
    });
    const menu = document.body.querySelector('[role="menu"]');
    expect(menu?.textContent).toContain('Copy URL');
  });
});
