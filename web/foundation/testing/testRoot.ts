import { act, type ReactNode } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach } from 'vitest';

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean | undefined;
}

// Tells React that updates here are wrapped in act(), so it flushes them at once and warns about any that are not.
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

export interface TestRoot {
  /** The element the views are drawn into, attached to the body. */
  readonly container: HTMLDivElement;
  readonly root: Root;
  /** Draws the node inside act(). */
  render(node: ReactNode): void;
  /** Unmounts everything and starts a fresh root on the same container. */
  remount(): void;
}

/**
 * Gives each test of the calling describe block a fresh React root on a container in the body,
 * unmounted and removed after the test.
 *
 * Vitest runs after-each hooks in reverse order, so hooks registered before this call are set up
 * before the root and torn down after it is unmounted.
 */
export function useTestRoot(): TestRoot {
  let container: HTMLDivElement | undefined;
  let root: Root | undefined;

  const mounted = () => {
    if (!container || !root) throw new Error('useTestRoot: used outside a test');
    return { container, root };
  };

  beforeEach(() => {
    container = document.createElement('div');
    document.body.appendChild(container);
    root = createRoot(container);
  });

  afterEach(() => {
    const current = mounted();
    act(() => current.root.unmount());
    current.container.remove();
    container = undefined;
    root = undefined;
  });

  return {
    get container() {
      return mounted().container;
    },
    get root() {
      return mounted().root;
    },
    render(node) {
      const { root: current } = mounted();
      act(() => current.render(node));
    },
    remount() {
      const current = mounted();
      act(() => current.root.unmount());
      root = createRoot(current.container);
    },
  };
}
