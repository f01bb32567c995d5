// The reactions under a message, one chip per emoji. A server may list thousands on one message;
// past REACTIONS_SHOWN the rest are summed up in one last mark.

import type { Identity, Reaction } from '../../../foundation/model';
import { ReactionChip } from './ReactionChip';

export interface ReactionBarProps {
  reactions: readonly Reaction[] | undefined;
  serverUrl: string;
  identity: Pick<Identity, 'publicKey'>;
  onReact: (emoji: string) => void;
}

/** Distinct reactions drawn as chips under one message. */
export const REACTIONS_SHOWN = 20;

export function ReactionBar({ reactions, serverUrl, identity, onReact }: ReactionBarProps) {
  if (!reactions || reactions.length === 0) return null;
  const rest = reactions.length - REACTIONS_SHOWN;
  return (
    <div data-reaction-bar="" style={{ display: 'flex', flexWrap: 'wrap', gap: 4, marginTop: 4 }}>
      {reactions.slice(0, REACTIONS_SHOWN).map((reaction) => (
        <ReactionChip
          key={reaction.emoji}
          reaction={reaction}
          isMine={reaction.users.includes(identity.publicKey)}
          onReact={onReact}
          serverUrl={serverUrl}
        />
      ))}
      {rest > 0 && (
        <span
          data-reactions-more={rest}
          style={{ alignSelf: 'center', padding: '1px 6px', fontSize: 12, fontWeight: 600, color: '#9ca3af' }}
        >
          {moreReactionsText(rest)}
        </span>
      )}
    </div>
  );
}

export function moreReactionsText(rest: number): string {
  return `+${rest.toLocaleString('en-US')} more`;
}
