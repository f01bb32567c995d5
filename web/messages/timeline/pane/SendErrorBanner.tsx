// The last failed send or load of the channel (for instance a message typed while a stretch of the
// past is shown that the server refused). It sits just above the composer, where the user's eyes
// are after pressing Enter; the failed row itself may be far below the shown stretch. The channel
// logic clears the text by itself after a few seconds; "Dismiss" clears it at once.

import { ErrorBanner } from './ErrorBanner';

export function SendErrorBanner({ text, onDismiss }: { text: string; onDismiss: () => void }) {
  return <ErrorBanner text={text} action="Dismiss" onAction={onDismiss} marker="data-error-banner" margin="4px 8px 4px 0" padding="6px 12px" />;
}
