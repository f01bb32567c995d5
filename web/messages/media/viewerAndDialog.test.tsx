import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useTestRoot } from '../../foundation/testing/testRoot';
import { ExternalLinkDialog } from './ExternalLinkDialog';
import { NOT_A_WEB_ADDRESS, openExternalUrl } from './externalLinks';
import { ImageViewer } from './ImageViewer';

const shellOpen = vi.hoisted(() => vi.fn(async (_path: string) => {}));
vi.mock('../../foundation/host/frameworkCommands', () => ({ shellOpen }));

const view = useTestRoot();

beforeEach(() => shellOpen.mockClear());
afterEach(() => vi.unstubAllGlobals());

const inBody = <T extends Element = HTMLElement>(css: string) => document.body.querySelector<T & HTMLElement>(css);
const buttonWithText = (text: string) => [...document.body.querySelectorAll('button')].find((b) => b.textContent === text)!;

describe('openExternalUrl', () => {
  it.each(['file:///etc/passwd', 'javascript:alert(1)', 'mailto:a@b.test', '/relative', 'smb://host/share'])(
    'refuses %s',
    async (url) => {
      await expect(openExternalUrl(url)).rejects.toThrow(NOT_A_WEB_ADDRESS);
      expect(shellOpen).not.toHaveBeenCalled();
    },
  );

  it('hands a web address to the desktop opener', async () => {
    await openExternalUrl('https://a.test/x');
    expect(shellOpen).toHaveBeenCalledWith('https://a.test/x');
  });
});

describe('ExternalLinkDialog', () => {
  it('shows the address; dismissing counts as Cancel', () => {
    const onClose = vi.fn();
    view.render(<ExternalLinkDialog url="https://a.test/very/long" onClose={onClose} />);
    expect(inBody('[data-link-address]')!.textContent).toBe('https://a.test/very/long');
    act(() => inBody('[data-sheet-backdrop]')!.click());
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(shellOpen).not.toHaveBeenCalled();
  });

  it('"Open" opens without waiting for the host, and closes even when the host fails', async () => {
    shellOpen.mockImplementationOnce(() => Promise.reject('no opener'));
    const onClose = vi.fn();
    view.render(<ExternalLinkDialog url="https://a.test/x" onClose={onClose} />);
    await act(async () => buttonWithText('Open').click());
    expect(shellOpen).toHaveBeenCalledTimes(1);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('draws nothing without a URL', () => {
    view.render(<ExternalLinkDialog url={null} onClose={() => {}} />);
    expect(document.body.textContent).not.toContain('Open external link?');
  });
});

describe('ImageViewer', () => {
  const level = () => inBody('[data-zoom-level]')!.textContent;
  const wheel = (deltaY: number, ctrlKey = true) => {
    const event = new WheelEvent('wheel', { deltaY, ctrlKey, bubbles: true, cancelable: true });
    // The test DOM leaves modifier keys of wheel events unset.
    Object.defineProperty(event, 'ctrlKey', { value: ctrlKey });
    act(() => {
      inBody('[data-viewer-area]')!.dispatchEvent(event);
    });
    return event;
  };

  it('zooms with Ctrl+wheel only, keeping the page from scrolling', () => {
    view.render(<ImageViewer url="blob:vostral://localhost/1" serverUrl="https://s.test" onClose={() => {}} />);
    expect(inBody('img')!.getAttribute('src')).toBe('blob:vostral://localhost/1');
    expect(wheel(100, false).defaultPrevented).toBe(false);
    expect(level()).toBe('100%');
    expect(wheel(100).defaultPrevented).toBe(true);
    expect(level()).toBe('88%');
  });

  it('closes on a click at 100 %; at other zooms the picture ignores the pointer', () => {
    const onClose = vi.fn();
    view.render(<ImageViewer url="data:image/png;base64,AA" serverUrl="https://s.test" onClose={onClose} />);
    act(() => buttonWithText('100%').click());
    act(() => inBody('button[aria-label="Zoom in"]')!.click());
    expect(inBody('img')!.style.pointerEvents).toBe('none');
    expect(inBody('[data-viewer-area]')!.style.cursor).toBe('grab');
    act(() => inBody('img')!.click());
    expect(onClose).not.toHaveBeenCalled();
    act(() => buttonWithText('125%').click());
    expect(level()).toBe('100%');
    expect(inBody('[data-viewer-area]')!.style.cursor).toBe('zoom-out');
    act(() => inBody('img')!.click());
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('pans while dragging above 100 %, and a new picture starts unzoomed', () => {
    view.render(<ImageViewer url="blob:x/1" serverUrl="https://s.test" onClose={() => {}} />);
    act(() => inBody('button[aria-label="Zoom in"]')!.click());
    act(() => {
      inBody('[data-viewer-area]')!.dispatchEvent(new MouseEvent('mousedown', { clientX: 10, clientY: 10, button: 0, bubbles: true }));
    });
    expect(inBody('[data-viewer-area]')!.style.cursor).toBe('grabbing');
    act(() => {
      window.dispatchEvent(new MouseEvent('mousemove', { clientX: 40, clientY: 30 }));
    });
    expect(inBody('img')!.style.transform).toBe('translate(30px, 20px) scale(1.25)');
    act(() => {
      window.dispatchEvent(new MouseEvent('mouseup'));
    });
    view.render(<ImageViewer url="blob:x/2" serverUrl="https://s.test" onClose={() => {}} />);
    expect(level()).toBe('100%');
    expect(inBody('img')!.style.transform).toBe('translate(0px, 0px) scale(1)');
  });
});
