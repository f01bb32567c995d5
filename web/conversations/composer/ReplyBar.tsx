// The bar above the input while the user answers a message.

import { IconArrowBackUp, IconX } from '@tabler/icons-react';
import { useLayoutEffect, useRef } from 'react';
import type { ServerMember } from '../../foundation/model';
import { COLOR } from '../../ui';
import { CANCEL_REPLY_LABEL, REPLYING_TO } from './composerTexts';
import { replyAuthorName, replyPreviewText, type ReplyingTo } from './replyPreview';
import { Isolate } from '../../foundation/shell/Isolate';

export interface ReplyBarProps {
  replyingTo: ReplyingTo;
  members: readonly ServerMember[];
  onCancel: () => void;
  /** The bar's rendered height, whenever it is drawn. */
  onHeight: (height: number) => void;
}

export function ReplyBar({ replyingTo, members, onCancel, onHeight }: ReplyBarProps) {
  const bar = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    if (bar.current) onHeight(bar.current.offsetHeight);
  });

  return (
    <div
      ref={bar}
      data-reply-bar=""
      style={{
        display: 'flex',
        alignItems: 'center',
        gap: 8,
        margin: '0 8px 4px',
        padding: '6px 10px',
        borderRadius: 6,
        background: COLOR.raised,
        color: COLOR.muted,
        fontSize: 13,
      }}
    >
      <IconArrowBackUp size={16} style={{ flexShrink: 0 }} />
      <span style={{ flex: 1, minWidth: 0, whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis' }}>
        {`${REPLYING_TO} `}
        <strong style={{ color: COLOR.text }}>
          <Isolate>{replyAuthorName(replyingTo.senderId, members)}</Isolate>
        </strong>
        {` — ${replyPreviewText(replyingTo, members)}`}
      </span>
      <button
        type="button"
        aria-label={CANCEL_REPLY_LABEL}
        onClick={onCancel}
        style={{ display: 'flex', padding: 2, border: 'none', background: 'transparent', color: COLOR.muted, cursor: 'pointer' }}
      >
        <IconX size={14} />
      </button>
    </div>
  );
}
