// The reactions under a message, one chip per emoji.

import type { Identity, Reaction } from '../../../foundation/store/types';
import { ReactionChip } from './ReactionChip';

export interface ReactionBarProps {
  reactions: readonly Reaction[] | undefined;
  serverUrl: string;
  identity: Pick<Identity, 'publicKey'>;
  onReact: (emoji: string) => void;
}

export function ReactionBar({ reactions, serverUrl, identity, onReact }: ReactionBarProps) {
  if (!reactions || reactions.length === 0) return null;
  return (
    <div data-reaction-bar="" style={{ display: 'flex', flexWrap: 'wrap', gap: 4, marginTop: 4 }}>
      {reactions.map((reaction) => (
        <ReactionChip
          key={reaction.emoji}
          reaction={reaction}
          isMine={reaction.users.includes(identity.publicKey)}
          onReact={onReact}
          serverUrl={serverUrl}
        />
      ))}
    </div>
  );
}
