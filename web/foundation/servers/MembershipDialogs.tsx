// The dialogs a rail icon opens instead of the server while the membership is not usable: a join
// request still waiting for approval, or a removal by a moderator.
import { Button, Group, Text } from '@mantine/core';
import { useEffect, useRef, useState } from 'react';
import { Dialog } from '../overlay/Dialog';
import { Isolate } from '../shell/Isolate';
import type { ServerEntry } from '../model';
import { decideCheck, decideRejoin, sendJoinRequest, type JoinIdentity } from './joinServer';

/** Runs one join request at a time and drops answers that arrive after the dialog is gone. */
function useJoinRound() {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const run = async <T,>(request: () => Promise<T>, apply: (result: T) => void) => {
    if (busy) return;
    setBusy(true);
    setError('');
    const result = await request();
    if (!mounted.current) return;
    setBusy(false);
    apply(result);
  };
  return { busy, error, setError, run };
}

function ErrorLine({ text }: { text: string }) {
  if (text === '') return null;
  return (
    <Text c="red" size="sm" role="alert">
      {text}
    </Text>
  );
}

export interface PendingRequestDialogProps {
  entry: ServerEntry;
  identity: JoinIdentity;
  onClose: () => void;
  /** The server accepted the user; the dialog is done. */
  onApproved: () => void;
}

/** Shown while mounted; the rail mounts one per pending entry it opens. */
export function PendingRequestDialog({ entry, identity, onClose, onApproved }: PendingRequestDialogProps) {
  const { busy, error, setError, run } = useJoinRound();

  const check = () =>
    run(
      () => sendJoinRequest(entry.url, identity),
      (answer) => {
        const decision = decideCheck(answer);
        if (decision.kind === 'approved') onApproved();
        else setError(decision.text);
      },
    );

  return (
    <Dialog
      open
      onClose={onClose}
      title="Request Pending"
      description={
        <>
          Your join request for <Isolate>{entry.name}</Isolate> is awaiting approval from an admin.
        </>
      }
    >
      <ErrorLine text={error} />
      <Group justify="flex-end">
        <Dialog.Cancel label="Dismiss" onPress={onClose} />
        <Button disabled={busy} onClick={() => void check()}>
          {busy ? 'Checking…' : 'Check if approved'}
        </Button>
      </Group>
    </Dialog>
  );
}

export interface RemovedFromServerDialogProps {
  entry: ServerEntry;
  identity: JoinIdentity;
  onClose: () => void;
  /** "Remove server": the entry is to be deleted. */
  onRemove: () => void;
  /** The rejoin went through: at once (pending false) or onto the waiting list (pending true). */
  onRejoined: (pending: boolean) => void;
}

export function RemovedFromServerDialog({ entry, identity, onClose, onRemove, onRejoined }: RemovedFromServerDialogProps) {
  const { busy, error, setError, run } = useJoinRound();

  const rejoin = () =>
    run(
      () => sendJoinRequest(entry.url, identity),
      (answer) => {
        const decision = decideRejoin(answer);
        if (decision.kind === 'error') setError(decision.text);
        else onRejoined(decision.kind === 'pending');
      },
    );

  return (
    <Dialog
      open
      onClose={onClose}
      title="Removed from server"
      description={
        <>
          You were removed from <Isolate>{entry.name}</Isolate>. You can ask to join again — an admin will need to
          approve the request.
        </>
      }
    >
      <ErrorLine text={error} />
      <Group justify="flex-end">
        <Button color="red" variant="light" onClick={onRemove}>
          Remove server
        </Button>
        <Dialog.Cancel label="Dismiss" onPress={onClose} />
        <Button disabled={busy} onClick={() => void rejoin()}>
          {busy ? 'Sending…' : 'Request to rejoin'}
        </Button>
      </Group>
    </Dialog>
  );
}
