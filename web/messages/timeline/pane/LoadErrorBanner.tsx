// Shown when a channel's history could not be loaded and nothing is on screen, with the way to
// try again.

import { COLOR } from '../../theme';

export function LoadErrorBanner({ text, onRetry }: { text: string; onRetry: () => void }) {
  return (
    <div
      role="alert"
      data-load-error=""
      style={{
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'space-between',
        gap: 12,
        margin: '8px 8px 0 0',
        padding: '8px 12px',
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
        onClick={onRetry}
        style={{ padding: '2px 10px', borderRadius: 4, border: `1px solid ${COLOR.border}`, background: COLOR.raised, color: COLOR.text, cursor: 'pointer' }}
      >
        Retry
      </button>
    </div>
  );
}
