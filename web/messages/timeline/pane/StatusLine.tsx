// The line under the message list: the way back to the present while a stretch of the past is
// shown, else who is typing.

import type { CSSProperties } from 'react';
import { COLOR } from '../../../ui';
import { Isolate } from '../../../foundation/shell/Isolate';

/** "1 New Message", "3 New Messages". */
export function newMessagesText(count: number): string {
  return `${count} New ${count === 1 ? 'Message' : 'Messages'}`;
}

export interface StatusLineProps {
  viewingHistory: boolean;
  newMessagesWhileAway: number;
  typingUser: string | null;
  onReturnToPresent: () => void;
}

const pressable: CSSProperties = {
  padding: 0,
  border: 'none',
  background: 'none',
  color: 'var(--mantine-color-indigo-4, #748ffc)',
  fontWeight: 600,
  fontSize: 13,
  cursor: 'pointer',
};

export function StatusLine({ viewingHistory, newMessagesWhileAway, typingUser, onReturnToPresent }: StatusLineProps) {
  if (viewingHistory) {
    return (
      <div data-history-bar="" style={{ display: 'flex', justifyContent: 'center', gap: 16, padding: '4px 0', userSelect: 'none', WebkitUserSelect: 'none' }}>
        <button type="button" style={pressable} onClick={onReturnToPresent}>
          Jump to Present
        </button>
        {newMessagesWhileAway > 0 && (
          <button type="button" style={pressable} onClick={onReturnToPresent}>
            {newMessagesText(newMessagesWhileAway)}
          </button>
        )}
      </div>
    );
  }
  if (typingUser === null) return null;
  return (
    <div data-typing-line="" style={{ fontSize: 12, color: COLOR.grey, padding: '2px 8px', userSelect: 'none', WebkitUserSelect: 'none' }}>
      <Isolate>{typingUser}</Isolate> is typing...
    </div>
  );
}
