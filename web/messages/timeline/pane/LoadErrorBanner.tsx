// Shown when a channel's history could not be loaded and nothing is on screen, with the way to
// try again.

import { ErrorBanner } from './ErrorBanner';

export function LoadErrorBanner({ text, onRetry }: { text: string; onRetry: () => void }) {
  return <ErrorBanner text={text} action="Retry" onAction={onRetry} marker="data-load-error" margin="8px 8px 0 0" padding="8px 12px" />;
}
