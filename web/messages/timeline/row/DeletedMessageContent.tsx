// The place of a deleted message. Where the server lets members see deleted messages, its text
// can be shown and hidden again.

import { useState } from 'react';
import type { Identity } from '../../../foundation/model';
import { MessageContent } from '../../render/MessageContent';
import { COLOR } from '../../../ui';

export interface DeletedMessageContentProps {
  content: string;
  serverUrl: string;
  identity: Pick<Identity, 'publicKey' | 'username'>;
  canReveal: boolean;
}

const unselectable = { userSelect: 'none', WebkitUserSelect: 'none' } as const;

export function DeletedMessageContent({ content, serverUrl, identity, canReveal }: DeletedMessageContentProps) {
  const [revealed, setRevealed] = useState(false);
  if (canReveal && revealed) {
    return (
      <div data-deleted-message="revealed" style={{ minWidth: 0, width: '100%' }}>
        <MessageContent content={content} serverUrl={serverUrl} identity={identity} highlightMention={false} />
        <span role="button" tabIndex={0} onClick={() => setRevealed(false)} style={{ ...unselectable, fontSize: 12, color: COLOR.grey, cursor: 'pointer' }}>
          (deleted — click to hide)
        </span>
      </div>
    );
  }
  return (
    <span data-deleted-message="" style={{ ...unselectable, fontSize: 14, color: COLOR.grey, fontStyle: 'italic' }}>
      This message was deleted.
      {canReveal && (
        <>
          {' '}
          <span role="button" tabIndex={0} onClick={() => setRevealed(true)} style={{ color: COLOR.link, fontStyle: 'normal', cursor: 'pointer' }}>
            Click to view
          </span>
        </>
      )}
    </span>
  );
}
