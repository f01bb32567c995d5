// Asks before a link of a message leaves the program for the browser.

import { IconExternalLink } from '@tabler/icons-react';
import { COLOR, FONT_SIZE, useHover } from '../../ui';
import { openExternalUrl } from './externalLinks';
import { ModalSheet } from '../../foundation/overlay/ModalSheet';

export interface ExternalLinkDialogProps {
  url: string | null;
  onClose: () => void;
}

export function ExternalLinkDialog({ url, onClose }: ExternalLinkDialogProps) {
  const open = () => {
    if (url !== null) {
      // A failure of the desktop's opener is not reported.
      openExternalUrl(url).catch(() => {});
    }
    onClose();
  };
  return (
    <ModalSheet open={url !== null} onDismiss={onClose} height={0.32} label="Open external link?">
      <div style={{ display: 'flex', alignItems: 'center', gap: 10 }}>
        <IconExternalLink size={22} color={COLOR.blue} />
        <span style={{ fontWeight: 700, fontSize: 18 }}>Open external link?</span>
      </div>
      <div
        data-link-address=""
        style={{
          color: COLOR.muted,
          fontSize: FONT_SIZE[3],
          wordBreak: 'break-all',
          overflowWrap: 'anywhere',
          display: '-webkit-box',
          WebkitLineClamp: 2,
          WebkitBoxOrient: 'vertical',
          overflow: 'hidden',
        }}
      >
        {url}
      </div>
      <div style={{ display: 'flex', gap: 12, marginTop: 'auto' }}>
        <SheetButton onPress={onClose}>Cancel</SheetButton>
        <SheetButton onPress={open} highlighted>
          Open
        </SheetButton>
      </div>
    </ModalSheet>
  );
}

function SheetButton({ onPress, highlighted = false, children }: { onPress: () => void; highlighted?: boolean; children: string }) {
  const [hovered, hover] = useHover();
  return (
    <button
      type="button"
      onClick={onPress}
      {...hover}
      style={{
        flex: 1,
        height: 40,
        borderRadius: 8,
        border: highlighted ? 'none' : `1px solid ${COLOR.border}`,
        background: highlighted ? COLOR.primary : hovered ? COLOR.raisedHover : COLOR.raised,
        filter: highlighted && hovered ? 'brightness(1.1)' : undefined,
        color: highlighted ? '#ffffff' : COLOR.text,
        fontWeight: 600,
        fontSize: FONT_SIZE[3],
        cursor: 'pointer',
      }}
    >
      {children}
    </button>
  );
}
