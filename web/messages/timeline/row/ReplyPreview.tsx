// The line above a reply that names the original message and, when it can, jumps to it.

import { IconArrowBackUp } from '@tabler/icons-react';
import type { Identity } from '../../../foundation/model';
import type { ReplyTarget } from '../../content/messageTokens';
import { COLOR } from '../../../ui';
import { useMemberDisplay } from '../member/useMemberDisplay';
import { Isolate } from '../../../foundation/shell/Isolate';
import { boundedTextLine } from '../../../foundation/textBounds';

export interface ReplyPreviewProps {
  target: ReplyTarget | null;
  serverUrl: string;
  identity: Pick<Identity, 'publicKey' | 'username' | 'pfp'>;
  /** Null when the preview cannot be pressed. */
  onPress: (() => void) | null;
}

const italic = { fontStyle: 'italic', color: COLOR.muted } as const;

export function ReplyPreview({ target, serverUrl, identity, onPress }: ReplyPreviewProps) {
  return (
    <div
      data-reply-preview=""
      role={onPress ? 'button' : undefined}
      tabIndex={onPress ? 0 : undefined}
      onClick={onPress ?? undefined}
      onKeyDown={onPress ? (event) => event.key === 'Enter' && onPress() : undefined}
      style={{
        display: 'flex',
        alignItems: 'center',
        gap: 4,
        minWidth: 0,
        fontSize: 12,
        color: COLOR.muted,
        cursor: onPress ? 'pointer' : 'default',
        userSelect: 'none',
        WebkitUserSelect: 'none',
      }}
    >
      <IconArrowBackUp size={14} style={{ flexShrink: 0 }} />
      {target === null ? (
        <span style={italic}>Original message</span>
      ) : target.deletedAt !== undefined ? (
        <span style={italic}>Original message was deleted</span>
      ) : (
        <KnownTarget target={target} serverUrl={serverUrl} identity={identity} />
      )}
    </div>
  );
}

function KnownTarget({ target, serverUrl, identity }: Pick<ReplyPreviewProps, 'serverUrl' | 'identity'> & { target: ReplyTarget }) {
  const sender = useMemberDisplay(serverUrl, target.senderId, identity);
  const name = sender?.nickname || sender?.username || '...';
  return (
    <>
      <span style={{ fontWeight: 600, color: COLOR.text, flexShrink: 0 }}>
        <Isolate>{name}</Isolate>
      </span>
      <span style={{ overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap', minWidth: 0 }}>
        {target.type === 'gif' ? '🖼 GIF' : boundedTextLine(target.content)}
      </span>
    </>
  );
}
