// Which page a window shows: the Log Browser in its own window (or when asked for by the query),
// the chat application everywhere else.

export type PageRoute = 'log-browser' | 'chat';

export const LOG_BROWSER_WINDOW_LABEL = 'logbrowser';

/** `label` is null while unknown (outside the desktop program it stays so). */
export function chooseRoute(windowLabel: string | null, search: string): PageRoute {
  const view = new URLSearchParams(search).get('view');
  return view === 'log-browser' || windowLabel === LOG_BROWSER_WINDOW_LABEL ? 'log-browser' : 'chat';
}
