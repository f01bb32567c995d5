import { act } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { useTestRoot } from '../testing/testRoot';
import { Dialog } from './Dialog';
import { LAYER_BASE_Z_INDEX } from './layerStack';

describe('Dialog', () => {
  const view = useTestRoot();

  const panel = () => document.body.querySelector<HTMLElement>('[role="dialog"]');

  it('draws nothing while closed', () => {
    view.render(<Dialog open={false} onClose={() => undefined} title="Rename" />);
    expect(panel()).toBeNull();
  });

  it('draws title, description and children in a layer on the body', () => {
    view.render(
      <Dialog open onClose={() => undefined} title="Rename" description="Pick a name">
        <input id="name" />
      </Dialog>,
    );
    const dialog = panel()!;
    const layer = dialog.parentElement!;
    expect(layer.parentElement).toBe(document.body);
    // On the layer stack, above the chat window's own levels.
    expect(Number(layer.style.zIndex)).toBeGreaterThan(LAYER_BASE_Z_INDEX);
    expect(layer.style.position).toBe('fixed');
    expect(dialog.textContent).toContain('Rename');
    expect(dialog.textContent).toContain('Pick a name');
    expect(dialog.querySelector('#name')).not.toBeNull();
    expect(dialog.style.width).toBe('420px');
    expect(dialog.style.maxWidth).toBe('90vw');
  });

  it('the backdrop and the close button call onClose; Escape does not', () => {
    const onClose = vi.fn();
    view.render(<Dialog open onClose={onClose} title="Rename" width={300} />);
    expect(panel()!.style.width).toBe('300px');
    const backdrop = panel()!.previousElementSibling as HTMLElement;
    expect(backdrop.style.background).toMatch(/rgba\(0,\s*0,\s*0,\s*0\.55\)/);
    act(() => backdrop.click());
    expect(onClose).toHaveBeenCalledTimes(1);
    act(() => panel()!.querySelector<HTMLButtonElement>('[aria-label="Close"]')!.click());
    expect(onClose).toHaveBeenCalledTimes(2);
    act(() => {
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    });
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it('Dialog.Cancel shows its label and calls onPress', () => {
    const onPress = vi.fn();
    view.render(
      <Dialog open onClose={() => undefined} title="Rename">
        <Dialog.Cancel onPress={onPress} />
        <Dialog.Cancel onPress={onPress} label="Not now" />
      </Dialog>,
    );
    const buttons = Array.from(panel()!.querySelectorAll('button')).filter(
      (button) => button.getAttribute('aria-label') !== 'Close',
    );
    expect(buttons.map((button) => button.textContent)).toEqual(['Cancel', 'Not now']);
    act(() => buttons[0]!.click());
    expect(onPress).toHaveBeenCalledTimes(1);
  });
});
