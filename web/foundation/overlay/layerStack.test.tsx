import { act, type ReactNode } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { useTestRoot } from '../testing/testRoot';
import { LAYER_BASE_Z_INDEX, openLayerCount, useLayer } from './layerStack';

function Layer({ name, open, onEscape }: { name: string; open: boolean; onEscape: (() => void) | null }) {
  const zIndex = useLayer(open, onEscape);
  return open ? <div data-layer={name} style={{ zIndex }} /> : null;
}

interface Shown {
  name: string;
  open: boolean;
  onEscape: (() => void) | null;
}

function Layers({ layers }: { layers: Shown[] }) {
  return (
    <>
      {layers.map((layer) => (
        <Layer key={layer.name} {...layer} />
      ))}
    </>
  );
}

function zOf(name: string): number {
  const element = document.querySelector<HTMLElement>(`[data-layer="${name}"]`);
  if (!element) throw new Error(`layer ${name} is not drawn`);
  return Number(element.style.zIndex);
}

/** Presses Escape the way a key press reaches the window; answers whether a layer took it. */
function pressEscape(): boolean {
  const event = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
  act(() => {
    document.body.dispatchEvent(event);
  });
  return event.defaultPrevented;
}

describe('layer stack', () => {
  const view = useTestRoot();

  it('draws each layer above every layer opened before it, whatever closes in between', () => {
    const at = (open: Record<string, boolean>) =>
      ['sheet', 'menu', 'card'].map((name) => ({ name, open: open[name] ?? false, onEscape: null }));
    view.render(<Layers layers={at({ sheet: true })} />);
    expect(zOf('sheet')).toBeGreaterThan(LAYER_BASE_Z_INDEX);
    view.render(<Layers layers={at({ sheet: true, menu: true })} />);
    expect(zOf('menu')).toBeGreaterThan(zOf('sheet'));
    // The sheet closes under the menu; a card opened now still lies above the menu.
    view.render(<Layers layers={at({ menu: true })} />);
    view.render(<Layers layers={at({ menu: true, card: true })} />);
    expect(zOf('card')).toBeGreaterThan(zOf('menu'));
    view.render(<Layers layers={at({})} />);
    expect(openLayerCount()).toBe(0);
  });

  it('a layer that opens together with the view it lies in is drawn above that view', () => {
    function Sheet({ children }: { children: ReactNode }) {
      const zIndex = useLayer(true, null);
      return (
        <div data-layer="sheet" style={{ zIndex }}>
          {children}
        </div>
      );
    }
    view.render(
      <Sheet>
        <Layer name="menu" open onEscape={null} />
      </Sheet>,
    );
    expect(zOf('menu')).toBeGreaterThan(zOf('sheet'));
  });

  it.each([
    { top: 'a menu', topEscape: true, closed: ['menu'] },
    { top: 'a dialog', topEscape: false, closed: [] },
  ])('Escape with $top on top of a sheet closes $closed', ({ topEscape, closed }) => {
    const closedNow: string[] = [];
    const layers: Shown[] = [
      { name: 'sheet', open: true, onEscape: () => closedNow.push('sheet') },
      { name: 'top', open: false, onEscape: topEscape ? () => closedNow.push('menu') : null },
    ];
    view.render(<Layers layers={layers} />);
    view.render(<Layers layers={[layers[0], { ...layers[1], open: true }]} />);
    expect(pressEscape()).toBe(topEscape);
    expect(closedNow).toEqual(closed);
  });

  it('Escape goes to the layer beneath once the top one has closed', () => {
    const sheet = vi.fn();
    const menu = vi.fn();
    view.render(
      <Layers
        layers={[
          { name: 'sheet', open: true, onEscape: sheet },
          { name: 'menu', open: true, onEscape: menu },
        ]}
      />,
    );
    pressEscape();
    view.render(
      <Layers
        layers={[
          { name: 'sheet', open: true, onEscape: sheet },
          { name: 'menu', open: false, onEscape: menu },
        ]}
      />,
    );
    pressEscape();
    expect(menu).toHaveBeenCalledTimes(1);
    expect(sheet).toHaveBeenCalledTimes(1);
  });

  it('leaves an Escape that a view nearer the focus has handled', () => {
    const sheet = vi.fn();
    view.render(<Layers layers={[{ name: 'sheet', open: true, onEscape: sheet }]} />);
    const input = document.createElement('input');
    document.body.appendChild(input);
    input.addEventListener('keydown', (event) => event.preventDefault());
    act(() => {
      input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
    });
    input.remove();
    expect(sheet).not.toHaveBeenCalled();
  });

  it('calls the Escape action given at the latest drawing', () => {
    const first = vi.fn();
    const latest = vi.fn();
    view.render(<Layers layers={[{ name: 'sheet', open: true, onEscape: first }]} />);
    view.render(<Layers layers={[{ name: 'sheet', open: true, onEscape: latest }]} />);
    pressEscape();
    expect(first).not.toHaveBeenCalled();
    expect(latest).toHaveBeenCalledTimes(1);
  });
});
