import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { isolatedTexts, OVERRIDE_NAME } from '../../foundation/testing/isolation';
import { useTestRoot } from '../../foundation/testing/testRoot';
import { click } from '../testing/conversationsTestKit';
import { MainTitleBar, titleBarKeyText, type MainTitleBarProps } from './MainTitleBar';

describe('titleBarKeyText', () => {
  it.each([
    ['abcdefgh', ' (abcd...)'],
    ['xy', ' (xy...)'],
  ])('key %s', (key, text) => {
    expect(titleBarKeyText(key)).toBe(text);
  });
});

describe('MainTitleBar', () => {
  const view = useTestRoot();
  const handlers = { onGoBack: vi.fn(), onGoForward: vi.fn() };

  beforeEach(() => {
    handlers.onGoBack.mockReset();
    handlers.onGoForward.mockReset();
  });

  function show(props: Partial<MainTitleBarProps> = {}) {
    act(() =>
      view.root.render(
        <MainTitleBar identity={{ username: 'Ann', publicKey: 'abcdefgh' }} canGoBack canGoForward={false} {...handlers} {...props} />,
      ),
    );
  }

  const bar = () => view.container.querySelector<HTMLElement>('[data-main-title-bar]')!;
  const button = (label: string) => view.container.querySelector<HTMLButtonElement>(`button[aria-label="${label}"]`);

  it("draws the user's name direction-isolated, the key after it", () => {
    show({ identity: { username: OVERRIDE_NAME, publicKey: 'abcdefgh' } });
    expect(isolatedTexts(bar())).toEqual([OVERRIDE_NAME]);
    expect(bar().textContent).toContain(`${OVERRIDE_NAME} (abcd...)`);
  });

  it('is a drag region with the user, the product name and the buttons kept out of dragging', () => {
    show();
    expect(bar().hasAttribute('data-vostral-drag-region')).toBe(true);
    expect(bar().textContent).toContain('Ann (abcd...)');
    expect(bar().textContent).toContain('Vostral');
    for (const el of bar().querySelectorAll('button')) expect(el.getAttribute('data-vostral-drag-region')).toBe('false');
    expect(bar().style.height).toBe('32px');
    expect(bar().style.paddingRight).toBe('140px');
  });

  it('steps back and forward only where the history goes', () => {
    show();
    expect([button('Back')!.disabled, button('Forward')!.disabled]).toEqual([false, true]);
    expect(button('Forward')!.style.opacity).toBe('0.35');
    click(button('Back')!);
    click(button('Forward')!);
    expect(handlers.onGoBack).toHaveBeenCalledTimes(1);
    expect(handlers.onGoForward).not.toHaveBeenCalled();
    show({ canGoBack: false, canGoForward: true });
    click(button('Forward')!);
    expect(handlers.onGoForward).toHaveBeenCalledTimes(1);
  });

  it('shows the shortcut and bug buttons only when they can open something', () => {
    show();
    expect([button('Keyboard shortcuts'), button('Report a bug')]).toEqual([null, null]);
    const onOpenKeyConfig = vi.fn();
    const onOpenReportBug = vi.fn();
    show({ onOpenKeyConfig, onOpenReportBug });
    click(button('Keyboard shortcuts')!);
    click(button('Report a bug')!);
    expect([onOpenKeyConfig.mock.calls.length, onOpenReportBug.mock.calls.length]).toEqual([1, 1]);
  });
});
