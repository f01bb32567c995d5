// Views whose code is loaded at their first use: the window starts without reading or running it,
// which keeps the page's memory down (the client's code stays compiled for as long as the page
// lives). The module comes from the local origin, so the wait is a few milliseconds; nothing is
// drawn in its place meanwhile.

import { lazy, Suspense, useState, type ComponentType } from 'react';

/** A view that loads its module when it is first drawn. */
export function lazyView<P extends object>(load: () => Promise<ComponentType<P>>): ComponentType<P> {
  const Loaded = lazy(async () => ({ default: await load() }));
  function LazyView(props: P) {
    return (
      <Suspense fallback={null}>
        <Loaded {...props} />
      </Suspense>
    );
  }
  return LazyView;
}

/**
 * A view that is always mounted but shows nothing until it is first opened (such as a dialog that
 * keeps its state between openings): it is drawn, and its module loaded, from the first time
 * `isOpen` holds for its inputs on.
 */
export function lazyUntilOpen<P extends object>(
  load: () => Promise<ComponentType<P>>,
  isOpen: (props: P) => boolean,
): ComponentType<P> {
  const View = lazyView(load);
  function LazyUntilOpen(props: P) {
    const [opened, setOpened] = useState(false);
    const open = isOpen(props);
    if (open && !opened) setOpened(true);
    return opened || open ? <View {...props} /> : null;
  }
  return LazyUntilOpen;
}
