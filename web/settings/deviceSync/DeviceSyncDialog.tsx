// "Sync to Mobile": a QR code with the identity's keys sealed under a one-time code, and the code
// to type on the phone. Both open the keys, so neither is drawn while the screen is being shared.
import { useEffect, useReducer, useRef } from 'react';
import { Dialog } from '../../foundation/overlay/Dialog';
import type { Identity } from '../../foundation/model';
import { COLOR } from '../../ui';
import { useScreenShareActive } from '../../voice/session/screenShareActive';
import { buildDeviceSyncPayload, serializeDeviceSyncPayload } from './deviceSyncPayload';
import { deviceSyncReducer, deviceSyncView, initialDeviceSyncState, syncFailureText, type DeviceSyncState } from './deviceSyncState';
import { makeSyncCode } from './syncCode';
import { renderSyncQr, type SyncQrImage } from './syncQrImage';

export interface DeviceSyncDialogProps {
  open: boolean;
  onClose(): void;
  identity: Identity;
  /** Makes a code and its picture; tests stand in for the slow key derivation. */
  makeSync?: (identity: Identity) => Promise<{ code: string; image: SyncQrImage }>;
}

async function makeRealSync(identity: Identity): Promise<{ code: string; image: SyncQrImage }> {
  const code = makeSyncCode();
  const payload = await buildDeviceSyncPayload(identity, code);
  return { code, image: renderSyncQr(serializeDeviceSyncPayload(payload)) };
}

const BUTTON = {
  padding: '6px 14px',
  border: `1px solid ${COLOR.primary}`,
  borderRadius: 6,
  background: 'transparent',
  color: COLOR.primary,
  cursor: 'pointer',
} as const;

export function DeviceSyncDialog({ open, onClose, identity, makeSync = makeRealSync }: DeviceSyncDialogProps) {
  const [state, dispatch] = useReducer(deviceSyncReducer<SyncQrImage>, undefined, initialDeviceSyncState<SyncQrImage>);
  const sharing = useScreenShareActive();
  // Each making of a code has its own number; an answer for an older one (or a closed dialog) is dropped.
  const attempt = useRef(0);
  const identityRef = useRef(identity);
  identityRef.current = identity;

  const generate = () => {
    const mine = ++attempt.current;
    dispatch({ type: 'start' });
    makeSync(identityRef.current).then(
      ({ code, image }) => {
        if (attempt.current === mine) dispatch({ type: 'ready', code, image });
      },
      (error: unknown) => {
        if (attempt.current === mine) dispatch({ type: 'failed', message: syncFailureText(error) });
      },
    );
  };

  useEffect(() => {
    if (!open) return undefined;
    generate();
    return () => {
      attempt.current++;
      dispatch({ type: 'close' });
    };
    // A new code only on opening; the identity is read when the code is made.
  }, [open]);

  const showing = state.code !== null;
  useEffect(() => {
    if (!open || !showing) return undefined;
    const timer = setInterval(() => dispatch({ type: 'tick' }), 1000);
    return () => clearInterval(timer);
  }, [open, showing]);

  return (
    <Dialog
      open={open}
      onClose={onClose}
      width={380}
      title="Sync to Mobile"
      description="Copy your identity to the Vostral mobile app — no email, no file transfer."
    >
      <div data-device-sync="" style={{ display: 'flex', flexDirection: 'column', alignItems: 'center', gap: 12, textAlign: 'center' }}>
        <SyncBody state={state} sharing={sharing} onGenerate={generate} />
        <p style={{ fontSize: 12, color: COLOR.muted, margin: 0 }}>
          Your profile picture and per-server session tokens aren't included — your phone will fetch your picture and
          re-authenticate to each server automatically.
        </p>
      </div>
    </Dialog>
  );
}

function SyncBody({ state, sharing, onGenerate }: { state: DeviceSyncState<SyncQrImage>; sharing: boolean; onGenerate(): void }) {
  switch (deviceSyncView(state)) {
    case 'error':
      return <div style={{ color: COLOR.red }}>{state.error}</div>;
    case 'making':
      return <div>Generating…</div>;
    case 'expired':
      return (
        <>
          <div>Code expired.</div>
          <button type="button" style={BUTTON} onClick={onGenerate}>
            Generate new code
          </button>
        </>
      );
    case 'code':
      return (
        <>
          {sharing ? (
            <div data-device-sync-hidden="" style={{ width: 240, padding: 12, color: COLOR.muted }}>
              Hidden while you share your screen: the QR code and the code carry your private keys. Stop sharing to see them.
            </div>
          ) : (
            <>
              <img
                src={state.image?.dataUrl}
                alt="Sync QR code"
                width={240}
                height={240}
                style={{ borderRadius: 8, imageRendering: 'pixelated', background: '#ffffff' }}
              />
              <div>Enter this code on your phone</div>
              <div data-sync-code="" style={{ fontSize: 28, fontWeight: 800, letterSpacing: '0.3em', fontFamily: 'monospace' }}>
                {state.code}
              </div>
            </>
          )}
          <div>{`Expires in ${state.secondsLeft}s`}</div>
        </>
      );
  }
}
