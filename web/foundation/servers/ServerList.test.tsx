import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { ServerEntry } from '../model';
import { useTestRoot } from '../testing/testRoot';
import { inKit } from '../testing/railTestKit';
import { ServerList } from './ServerList';

const SERVERS: ServerEntry[] = [
  { id: 'a', name: 'Alpha', url: 'https://alpha.example' },
  { id: 'b', name: 'Beta', url: 'https://beta.example' },
  { id: 'c', name: 'Gamma', url: 'https://gamma.example' },
];

describe('ServerList', () => {
  const view = useTestRoot();
  const onSelect = vi.fn<(entry: ServerEntry) => void>();
  const onReorder = vi.fn<(list: ServerEntry[]) => void>();

  beforeEach(() => {
    onSelect.mockReset();
    onReorder.mockReset();
  });

  function show(servers = SERVERS) {
    view.render(
      inKit(
        <ServerList
          servers={servers}
          activeServerId="b"
          onSelect={onSelect}
          contextOptions={() => []}
          onReorder={onReorder}
        />,
      ),
    );
    // Icons 48 px high, 8 px apart, from the top.
    view.container.querySelectorAll<HTMLElement>('[data-server-slot]').forEach((slot, i) => {
      const top = i * 56;
      slot.getBoundingClientRect = () => DOMRect.fromRect({ x: 0, y: top, width: 48, height: 48 });
    });
  }

  const icon = (name: string) => view.container.querySelector<HTMLButtonElement>(`button[aria-label="${name}"]`)!;

  function pointer(target: Element, type: string, clientY: number, extra: PointerEventInit = {}) {
    act(() => {
      target.dispatchEvent(
        new PointerEvent(type, { bubbles: true, clientY, pointerId: 1, pointerType: 'mouse', button: 0, ...extra }),
      );
    });
  }

  const click = (target: HTMLButtonElement) => act(() => target.click());

  it('shows one icon per server with its initials and marks the active one', () => {
    show();
    const buttons = [...view.container.querySelectorAll('button')];
    expect(buttons.map((b) => b.textContent)).toEqual(['A', 'B', 'G']);
    expect(icon('Beta').getAttribute('aria-current')).toBe('true');
    expect(icon('Alpha').getAttribute('aria-current')).toBeNull();
  });

  it('treats a press that moves less than 5 px as a click', () => {
    show();
    const alpha = icon('Alpha');
    pointer(alpha, 'pointerdown', 20);
    pointer(alpha, 'pointermove', 24);
    expect(alpha.style.opacity).toBe('1');
    pointer(alpha, 'pointerup', 24);
    click(alpha);
    expect(onSelect).toHaveBeenCalledWith(SERVERS[0]);
    expect(onReorder).not.toHaveBeenCalled();
  });

  it('captures the pointer on a press', () => {
    show();
    const alpha = icon('Alpha');
    pointer(alpha, 'pointerdown', 20);
    expect(alpha.hasPointerCapture(1)).toBe(true);
  });

  it('drags from 5 px on, marks the drop target and moves the entry there on release', () => {
    show();
    const alpha = icon('Alpha');
    pointer(alpha, 'pointerdown', 20);
    pointer(alpha, 'pointermove', 25);
    expect(alpha.style.opacity).toBe('0.5');
    pointer(alpha, 'pointermove', 130);
    expect(icon('Gamma').style.borderColor).toMatch(/#3b82f6|rgb\(59, 130, 246\)/);
    expect(icon('Beta').style.borderColor).not.toMatch(/#3b82f6|rgb\(59, 130, 246\)/);
    pointer(alpha, 'pointerup', 130);
    expect(onReorder).toHaveBeenCalledWith([SERVERS[1], SERVERS[2], SERVERS[0]]);
    // The click that ends the drag selects nothing; the next one does.
    click(alpha);
    expect(onSelect).not.toHaveBeenCalled();
    expect(alpha.style.opacity).toBe('1');
    click(alpha);
    expect(onSelect).toHaveBeenCalledWith(SERVERS[0]);
  });

  it('selects again on a click that comes after the drag has ended', async () => {
    show();
    const alpha = icon('Alpha');
    pointer(alpha, 'pointerdown', 20);
    pointer(alpha, 'pointermove', 130);
    pointer(alpha, 'pointerup', 130);
    // No click followed the release; the next one, from the keyboard, is the user's.
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
    click(alpha);
    expect(onSelect).toHaveBeenCalledWith(SERVERS[0]);
  });

  it('moves upward too', () => {
    show();
    const gamma = icon('Gamma');
    pointer(gamma, 'pointerdown', 130);
    pointer(gamma, 'pointermove', 10);
    pointer(gamma, 'pointerup', 10);
    expect(onReorder).toHaveBeenCalledWith([SERVERS[2], SERVERS[0], SERVERS[1]]);
  });

  it('changes nothing when released over the dragged icon or between icons', () => {
    show();
    const alpha = icon('Alpha');
    pointer(alpha, 'pointerdown', 20);
    pointer(alpha, 'pointermove', 40);
    pointer(alpha, 'pointerup', 40);
    pointer(alpha, 'pointerdown', 20);
    pointer(alpha, 'pointermove', 52);
    pointer(alpha, 'pointerup', 52);
    expect(onReorder).not.toHaveBeenCalled();
  });

  it('ignores presses of other mouse buttons', () => {
    show();
    const alpha = icon('Alpha');
    pointer(alpha, 'pointerdown', 20, { button: 2 });
    pointer(alpha, 'pointermove', 130);
    expect(alpha.style.opacity).toBe('1');
    pointer(alpha, 'pointerup', 130);
    expect(onReorder).not.toHaveBeenCalled();
  });

  it('takes any touch or pen press', () => {
    show();
    const beta = icon('Beta');
    pointer(beta, 'pointerdown', 80, { pointerType: 'touch', button: -1 });
    pointer(beta, 'pointermove', 130, { pointerType: 'touch', button: -1 });
    pointer(beta, 'pointerup', 130, { pointerType: 'touch', button: -1 });
    expect(onReorder).toHaveBeenCalledWith([SERVERS[0], SERVERS[2], SERVERS[1]]);

    onReorder.mockReset();
    const alpha = icon('Alpha');
    pointer(alpha, 'pointerdown', 20, { pointerType: 'pen', button: 5 });
    pointer(alpha, 'pointermove', 75, { pointerType: 'pen', button: 5 });
    pointer(alpha, 'pointerup', 75, { pointerType: 'pen', button: 5 });
    expect(onReorder).toHaveBeenCalledWith([SERVERS[1], SERVERS[0], SERVERS[2]]);
  });

  it('drops a drag the browser cancels', () => {
    show();
    const alpha = icon('Alpha');
    pointer(alpha, 'pointerdown', 20);
    pointer(alpha, 'pointermove', 130);
    pointer(alpha, 'pointercancel', 130);
    expect(alpha.style.opacity).toBe('1');
    pointer(alpha, 'pointerup', 130);
    expect(onReorder).not.toHaveBeenCalled();
  });
});
