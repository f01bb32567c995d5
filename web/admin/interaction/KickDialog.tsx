// Removing a member from the server, or only from their voice channel, with an optional reason.

import { useState } from 'react';
import { ModerationModal, ReasonInput, type NamedTitle } from './ModerationModal';
import { postModeration, reasonField } from './moderationRequests';

export interface KickDialogProps {
  open: boolean;
  onClose(): void;
  serverUrl: string;
  targetPublicKey: string;
  targetName: string;
}

interface KickKind {
  path: string;
  title(name: string): NamedTitle;
  text: string;
  confirmLabel: string;
  fallback: string;
}

const SERVER_KICK: KickKind = {
  path: '/admin/kick',
  title: (name) => ({ before: 'Kick ', name }),
  text: 'This will remove them from the server. They can rejoin if the server is open.',
  confirmLabel: 'Kick Member',
  fallback: 'Failed to kick member',
};

const VOICE_KICK: KickKind = {
  path: '/moderation/voice-kick',
  title: (name) => ({ before: 'Kick ', name, after: ' from Voice' }),
  text: "Disconnects them from their current voice channel. They can join again right away — this doesn't ban them.",
  confirmLabel: 'Kick from Voice',
  fallback: 'Failed to kick from voice',
};

function KickForm({ kind, open, onClose, serverUrl, targetPublicKey, targetName, onSuccess }: KickDialogProps & { kind: KickKind; onSuccess?: () => void }) {
  const [reason, setReason] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const dismiss = () => {
    setReason('');
    setError(null);
    onClose();
  };

  const confirm = async () => {
    setError(null);
    setBusy(true);
    const refusal = await postModeration(serverUrl, kind.path, { targetPublicKey, ...reasonField(reason) }, kind.fallback);
    setBusy(false);
    if (refusal !== null) {
      setError(refusal);
      return;
    }
    onSuccess?.();
    dismiss();
  };

  return (
    <ModerationModal
      open={open}
      width={400}
      title={kind.title(targetName)}
      text={kind.text}
      error={error}
      busy={busy}
      confirmLabel={kind.confirmLabel}
      busyLabel="Kicking…"
      onCancel={dismiss}
      onConfirm={() => void confirm()}
    >
      <ReasonInput value={reason} onChange={setReason} />
    </ModerationModal>
  );
}

export function KickDialog(props: KickDialogProps) {
  return <KickForm {...props} kind={SERVER_KICK} />;
}

export function VoiceKickDialog(props: KickDialogProps & { onSuccess?: () => void }) {
  return <KickForm {...props} kind={VOICE_KICK} />;
}
