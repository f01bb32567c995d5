// A message's time beside the sender's name: the short form, or the full date and time while
// Shift is held long. Each text is worked out once per timestamp.

import { useMemo } from 'react';
import { useShiftHeld } from '../shift/useShiftHeld';
import { formatFullTimestamp, formatMessageTime } from '../time/messageTime';

export function RowTime({ timestamp }: { timestamp: string }) {
  const { longHeld } = useShiftHeld();
  const short = useMemo(() => formatMessageTime(timestamp), [timestamp]);
  const full = useMemo(() => (longHeld ? formatFullTimestamp(timestamp) : ''), [longHeld, timestamp]);
  return (
    <span data-message-time="" className="vostral-row__time">
      {longHeld ? full : short}
    </span>
  );
}
