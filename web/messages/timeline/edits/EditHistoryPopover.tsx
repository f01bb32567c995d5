// The "(edited)" marker of a message and, on a press, the list of its earlier versions. The
// versions are asked for once and kept as long as the row exists.

import { Tooltip } from '@mantine/core';
import { IconInfoCircle } from '@tabler/icons-react';
import { Fragment, useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useLayer } from '../../../foundation/overlay/layerStack';
import { COLOR } from '../../../ui';
import { formatMessageTime } from '../time/messageTime';
import { fetchEditHistory, type EditVersion } from './editHistory';
import { placeEditHistoryPopover, POPOVER_MAX_HEIGHT, POPOVER_WIDTH } from './popoverPlacement';
import { boundedTextLine } from '../../../foundation/textBounds';

export interface EditHistoryPopoverProps {
  messageId: number;
  serverUrl: string;
  editedAt: string;
}

export function EditHistoryPopover({ messageId, serverUrl, editedAt }: EditHistoryPopoverProps) {
  const marker = useRef<HTMLSpanElement>(null);
  const [position, setPosition] = useState<{ top: number; left: number } | null>(null);
  const [versions, setVersions] = useState<EditVersion[] | null>(null);
  const requested = useRef(false);

  const open = () => {
    const rect = marker.current?.getBoundingClientRect();
    if (!rect) return;
    setPosition(placeEditHistoryPopover(rect, window.innerHeight));
    if (requested.current) return;
    requested.current = true;
    void fetchEditHistory(serverUrl, messageId).then(setVersions);
  };

  return (
    <>
      <Tooltip label={`Edited ${formatMessageTime(editedAt)}`} position="top" withArrow>
        <span
          ref={marker}
          data-edited-marker=""
          role="button"
          tabIndex={0}
          onClick={open}
          onKeyDown={(event) => event.key === 'Enter' && open()}
          style={{
            display: 'inline-flex',
            alignItems: 'center',
            gap: 2,
            fontSize: 11,
            color: COLOR.grey,
            cursor: 'pointer',
            userSelect: 'none',
            WebkitUserSelect: 'none',
            whiteSpace: 'nowrap',
          }}
        >
          (edited)
          <IconInfoCircle size={11} />
        </span>
      </Tooltip>
      {position !== null &&
        createPortal(<HistoryList position={position} versions={versions} onClose={() => setPosition(null)} />, document.body)}
    </>
  );
}

function HistoryList({
  position,
  versions,
  onClose,
}: {
  position: { top: number; left: number };
  versions: EditVersion[] | null;
  onClose: () => void;
}) {
  const box = useRef<HTMLDivElement>(null);
  const latestClose = useRef(onClose);
  latestClose.current = onClose;

  const zIndex = useLayer(true, onClose);

  useEffect(() => {
    const onClick = (event: MouseEvent) => {
      if (box.current && event.target instanceof Node && box.current.contains(event.target)) return;
      latestClose.current();
    };
    // One tick later, so the press on the marker that opened it does not close it again.
    const timer = setTimeout(() => window.addEventListener('click', onClick), 0);
    return () => {
      clearTimeout(timer);
      window.removeEventListener('click', onClick);
    };
  }, []);

  return (
    <div
      ref={box}
      data-edit-history=""
      style={{
        position: 'fixed',
        top: position.top,
        left: position.left,
        zIndex,
        width: POPOVER_WIDTH,
        maxHeight: POPOVER_MAX_HEIGHT,
        overflow: 'hidden',
        boxSizing: 'border-box',
        padding: 12,
        background: 'var(--mantine-color-body, #1e1e1e)',
        border: '1px solid var(--mantine-color-default-border, #333)',
        borderRadius: 8,
        boxShadow: '0 4px 20px rgba(0,0,0,0.4)',
        color: COLOR.text,
        fontSize: 14,
      }}
    >
      <div style={{ fontWeight: 700, marginBottom: 8 }}>Edit History</div>
      {versions === null ? (
        <div style={{ color: COLOR.grey }}>Loading…</div>
      ) : versions.length === 0 ? (
        <div style={{ color: COLOR.grey }}>No previous versions found.</div>
      ) : (
        versions.map((version, index) => (
          <Fragment key={index}>
            {index > 0 && <div style={{ height: 1, background: COLOR.border, margin: '8px 0' }} />}
            <div style={{ fontSize: 11, color: COLOR.grey }}>{formatMessageTime(version.editedAt)}</div>
            <div style={{ whiteSpace: 'pre-wrap', overflowWrap: 'anywhere' }}>{boundedTextLine(version.content)}</div>
          </Fragment>
        ))
      )}
    </div>
  );
}
