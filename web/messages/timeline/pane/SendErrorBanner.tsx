// The last failed send or load of the channel (for instance a message typed while a stretch of the
// past is shown that the server refused). It sits just above the composer, where the user's eyes
// are after pressing Enter; the failed row itself may be far below the shown stretch. The channel
// logic clears the text by itself after a few seconds; "Dismiss" clears it at once.

import { COLOR } from '../../theme';

export function SendErrorBanner({ text, onDismiss }: { text: string; onDismiss: () => void }) {
  return (
    <div
      role="alert"
      data-error-banner=""
      style={{
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'space-between',
        gap: 12,
        margin: '4px 8px 4px 0',
        padding: '6px 12px',
        borderRadius: 6,
        border: `1px solid ${COLOR.red}`,
        background: 'rgba(250,82,82,0.1)',
        color: COLOR.text,
        fontSize: 13,
        userSelect: 'none',
        WebkitUserSelect: 'none',
      }}
    >
      <span>{text}</span>
      <button
        type="button"
        onClick={onDismiss}
        style={{ padding: '2px 10px', borderRadius: 4, border: `1px solid ${COLOR.border}`, background: COLOR.raised, color: COLOR.text, cursor: 'pointer' }}
      >
        Dismiss
      </button>
    </div>
  );
}
