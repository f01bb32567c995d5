// A message's time beside the sender's name: the short form, or the full date and time while
// Shift is held long. Each text is worked out once per timestamp.

import { useMemo } from 'react';
import { COLOR } from '../../theme';
import { useShiftHeld } from '../shift/useShiftHeld';
import { formatFullTimestamp, formatMessageTime } from '../time/messageTime';

export function RowTime({ timestamp }: { timestamp: string }) {
  const { longHeld } = useShiftHeld();
  const short = useMemo(() => formatMessageTime(timestamp), [timestamp]);
  const full = useMemo(() => formatFullTimestamp(timestamp), [timestamp]);
  return (
    <span data-message-time="" style={{ fontSize: 12, color: COLOR.grey, userSelect: 'none', WebkitUserSelect: 'none', whiteSpace: 'nowrap' }}>
      {longHeld ? full : short}
    </span>
  );
}
