import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { HoverButton } from './HoverButton';

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

describe('HoverButton', () => {
  const container = document.body.appendChild(document.createElement('div'));
  const root = createRoot(container);
  afterEach(() => act(() => root.render(null)));

  const button = () => container.querySelector('button')!;
  const pointer = (type: 'mouseover' | 'mouseout') =>
    act(() => {
      button().dispatchEvent(new MouseEvent(type, { bubbles: true, relatedTarget: document.body }));
    });

  it('lays the hover style over its style while the pointer is on it, and still calls the caller', () => {
    const entered = vi.fn();
    const left = vi.fn();
    const clicked = vi.fn();
    act(() =>
      root.render(
        <HoverButton
          aria-label="Close"
          onClick={clicked}
          onMouseEnter={entered}
          onMouseLeave={left}
          style={{ color: 'red', background: 'transparent' }}
          hoverStyle={{ background: 'blue' }}
        />,
      ),
    );
    expect(button().type).toBe('button');
    expect(button().style.background).toBe('transparent');

    pointer('mouseover');
    expect([button().style.color, button().style.background, entered.mock.calls.length]).toEqual(['red', 'blue', 1]);

    pointer('mouseout');
    expect([button().style.background, left.mock.calls.length]).toEqual(['transparent', 1]);

    act(() => button().click());
    expect(clicked).toHaveBeenCalledOnce();
  });
});
