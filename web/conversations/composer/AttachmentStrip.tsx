// The files waiting to be sent, one 80 x 80 px tile each, in a row that scrolls sideways.

import { IconX } from '@tabler/icons-react';
import { COLOR } from '../../ui';
import type { PendingAttachment } from './attachmentUpload';
import { REMOVE_ATTACHMENT_LABEL } from './composerTexts';

export interface AttachmentStripProps {
  attachments: readonly PendingAttachment[];
  onRemove: (id: string) => void;
}

export const ATTACHMENT_TILE = 80;

export function AttachmentStrip({ attachments, onRemove }: AttachmentStripProps) {
  return (
    <div data-attachments="" style={{ display: 'flex', gap: 8, overflowX: 'auto', padding: '0 8px 8px' }}>
      {attachments.map((attachment) => (
        <div
          key={attachment.id}
          data-attachment={attachment.file.name}
          style={{
            position: 'relative',
            flexShrink: 0,
            width: ATTACHMENT_TILE,
            height: ATTACHMENT_TILE,
            borderRadius: 6,
            overflow: 'hidden',
            background: COLOR.raised,
          }}
        >
          {attachment.file.type.startsWith('image/') ? (
            <img src={attachment.localUrl} alt={attachment.file.name} style={{ width: '100%', height: '100%', objectFit: 'cover' }} />
          ) : (
            <div
              style={{
                padding: 6,
                fontSize: 11,
                color: COLOR.text,
                wordBreak: 'break-all',
                display: '-webkit-box',
                WebkitLineClamp: 2,
                WebkitBoxOrient: 'vertical',
                overflow: 'hidden',
              }}
            >
              {attachment.file.name}
            </div>
          )}
          <button
            type="button"
            aria-label={REMOVE_ATTACHMENT_LABEL}
            onClick={() => onRemove(attachment.id)}
            style={{
              position: 'absolute',
              top: 3,
              right: 3,
              width: 18,
              height: 18,
              display: 'flex',
              alignItems: 'center',
              justifyContent: 'center',
              padding: 0,
              border: 'none',
              borderRadius: '50%',
              background: 'rgba(0,0,0,0.65)',
              color: '#ffffff',
              cursor: 'pointer',
            }}
          >
            <IconX size={12} />
          </button>
        </div>
      ))}
    </div>
  );
}
