// The mark of a message that has not reached the server: a clock once it has been pending a
// moment (a quick send never flickers one), or the failed mark with the ways out of it.

import { IconAlertCircle, IconClock } from '@tabler/icons-react';
import { useEffect, useState, type CSSProperties } from 'react';
import type { ChatMessage } from '../../../foundation/model';
import { COLOR } from '../../../ui';

/** A send that takes longer than this shows the pending clock. */
export const PENDING_MARK_DELAY_MS = 300;

export interface StatusMarkProps {
  status: ChatMessage['status'];
  /** Offered on a failed message when given. */
  onRetry?: () => void;
  onDiscard?: () => void;
}

const action: CSSProperties = {
  padding: 0,
  border: 'none',
  background: 'none',
  color: COLOR.link,
  fontSize: 12,
  cursor: 'pointer',
};

export function StatusMark({ status, onRetry, onDiscard }: StatusMarkProps) {
  if (status === 'pending') return <PendingClock />;
  if (status !== 'failed') return null;
  return (
    <span data-status="failed" style={{ display: 'inline-flex', alignItems: 'center', gap: 6, userSelect: 'none', WebkitUserSelect: 'none' }}>
      <IconAlertCircle size={14} color={COLOR.red} aria-label="Not sent" />
      {onRetry && (
        <button type="button" style={action} onClick={onRetry}>
          Retry
        </button>
      )}
      {onDiscard && (
        <button type="button" style={action} onClick={onDiscard}>
          Discard
        </button>
      )}
    </span>
  );
}

/** Mounted only while the status is "pending", so a status change removes it at once. */
function PendingClock() {
  const [shown, setShown] = useState(false);
  useEffect(() => {
    const timer = setTimeout(() => setShown(true), PENDING_MARK_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);
  if (!shown) return null;
  return <IconClock data-status="pending" size={12} color={COLOR.grey} style={{ opacity: 0.6, flexShrink: 0 }} aria-label="Sending" />;
}
