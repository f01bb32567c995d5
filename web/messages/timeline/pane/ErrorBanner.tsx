// A red-edged line of failure text over the channel's messages, with one button beside it (to try
// again, or to dismiss it). `marker` is the empty data attribute that tells the banners apart.

import { COLOR } from '../../../ui';

export interface ErrorBannerProps {
  text: string;
  action: string;
  onAction: () => void;
  marker: 'data-load-error' | 'data-error-banner';
  margin: string;
  padding: string;
}

export function ErrorBanner({ text, action, onAction, marker, margin, padding }: ErrorBannerProps) {
  const markerAttribute: Record<string, string> = { [marker]: '' };
  return (
    <div
      role="alert"
      {...markerAttribute}
      style={{
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'space-between',
        gap: 12,
        margin,
        padding,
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
        onClick={onAction}
        style={{ padding: '2px 10px', borderRadius: 4, border: `1px solid ${COLOR.border}`, background: COLOR.raised, color: COLOR.text, cursor: 'pointer' }}
      >
        {action}
      </button>
    </div>
  );
}
