// The safety number both friends compare outside the program; when they match, the friend is
// marked verified.

import { useEffect, useState, type CSSProperties } from 'react';
import { computeSafetyNumber } from '../../foundation/identity/identityCrypto';
import { Dialog } from '../../foundation/overlay/Dialog';
import { useAppStore } from '../../foundation/store/appStore';
import type { Friend } from '../../foundation/model';
import { COLOR } from '../../ui';
import { DM_TEXTS } from './dmTexts';
import { Isolate } from '../../foundation/shell/Isolate';

export interface SafetyNumberDialogProps {
  open: boolean;
  onClose: () => void;
  myEncryptionPublicKey: string;
  friend: Friend;
}

const button: CSSProperties = {
  border: 'none',
  borderRadius: 6,
  padding: '8px 14px',
  fontSize: 14,
  cursor: 'pointer',
};

export function SafetyNumberDialog({ open, onClose, myEncryptionPublicKey, friend }: SafetyNumberDialogProps) {
  const [number, setNumber] = useState<string | null>(null);
  const markFriendVerified = useAppStore((s) => s.markFriendVerified);
  const theirKey = friend.encryptionPublicKey;

  useEffect(() => {
    setNumber(null);
    if (!open) return undefined;
    let current = true;
    computeSafetyNumber(myEncryptionPublicKey, theirKey).then(
      (computed) => {
        if (current) setNumber(computed);
      },
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [open, myEncryptionPublicKey, theirKey]);

  const markVerified = () => {
    markFriendVerified(friend.publicKey);
    onClose();
  };

  return (
    <Dialog open={open} onClose={onClose} title={
        <>
          {DM_TEXTS.verifyTitleLead}
          <Isolate>{friend.username}</Isolate>
        </>
      } description={DM_TEXTS.verifyDescription}>
      <div
        data-safety-number=""
        style={{ textAlign: 'center', fontSize: 28, fontWeight: 700, letterSpacing: 6, fontFamily: 'monospace', padding: '8px 0' }}
      >
        {number ?? DM_TEXTS.numberPending}
      </div>
      {friend.safetyNumberVerified && <div style={{ color: COLOR.green, textAlign: 'center' }}>{DM_TEXTS.alreadyVerified}</div>}
      {friend.crossServerKeyMismatch && <div style={{ color: COLOR.red }}>{DM_TEXTS.dialogMismatch}</div>}
      <div style={{ display: 'flex', justifyContent: 'flex-end', gap: 8 }}>
        <button type="button" onClick={onClose} style={{ ...button, background: COLOR.raised, color: COLOR.text }}>
          {DM_TEXTS.close}
        </button>
        <button
          type="button"
          disabled={number === null}
          onClick={markVerified}
          style={{ ...button, background: COLOR.primary, color: '#ffffff', opacity: number === null ? 0.5 : 1 }}
        >
          {DM_TEXTS.markVerified}
        </button>
      </div>
    </Dialog>
  );
}
