import { Button, Group, Text, TextInput } from '@mantine/core';
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { Dialog } from '../overlay/Dialog';
import type { ServerEntry } from '../model';
import { decideAdd, decideClaim, sendJoinRequest, type JoinIdentity } from './joinServer';
import { INVALID_SERVER_ADDRESS, normalizeServerAddress } from './serverAddress';

export type AddServerStep = 'details' | 'token' | 'pending';

export const ADDRESS_PLACEHOLDER = 'Address (e.g. chat.example.com or 192.168.1.10:3000)';

export interface AddServerDialogProps {
  open: boolean;
  onClose: () => void;
  /** The identity provider's `addServer`. */
  onAddServer: (entry: ServerEntry) => void;
  identity: JoinIdentity;
}

export function AddServerDialog({ open, onClose, onAddServer, identity }: AddServerDialogProps) {
  const [step, setStep] = useState<AddServerStep>('details');
  const [name, setName] = useState('');
  const [address, setAddress] = useState('');
  const [ownerToken, setOwnerToken] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  /** The server that asked for an owner token. */
  const [claimed, setClaimed] = useState<ServerEntry | null>(null);
  // Bumped whenever the dialog is closed: an answer that arrives afterwards is dropped.
  const round = useRef(0);

  useEffect(
    () => () => {
      round.current += 1;
    },
    [],
  );

  const close = () => {
    round.current += 1;
    setStep('details');
    setName('');
    setAddress('');
    setOwnerToken('');
    setError('');
    setBusy(false);
    setClaimed(null);
    onClose();
  };

  const canAdd = name.trim() !== '' && address.trim() !== '' && !busy;
  const canClaim = ownerToken.trim() !== '' && !busy;

  const addServer = async () => {
    if (!canAdd) return;
    const url = normalizeServerAddress(address);
    if (url === null) {
      setError(INVALID_SERVER_ADDRESS);
      return;
    }
    setError('');
    setBusy(true);
    const mine = round.current;
    const answer = await sendJoinRequest(url, identity);
    if (mine !== round.current) return;
    setBusy(false);
    const entry: ServerEntry = { id: crypto.randomUUID(), name: name.trim(), url };
    const decision = decideAdd(answer);
    switch (decision.kind) {
      case 'askOwnerToken':
        setClaimed(entry);
        setStep('token');
        return;
      case 'addPending':
        onAddServer({ ...entry, pending: true });
        setStep('pending');
        return;
      case 'add':
        onAddServer(entry);
        close();
        return;
      case 'error':
        setError(decision.text);
        return;
    }
  };

  const claimOwnership = async () => {
    if (!canClaim || !claimed) return;
    setError('');
    setBusy(true);
    const mine = round.current;
    const answer = await sendJoinRequest(claimed.url, identity, ownerToken.trim());
    if (mine !== round.current) return;
    setBusy(false);
    const decision = decideClaim(answer);
    switch (decision.kind) {
      case 'add':
        onAddServer(claimed);
        close();
        return;
      case 'addPending':
        onAddServer({ ...claimed, pending: true });
        setStep('pending');
        return;
      case 'error':
        setError(decision.text);
        return;
    }
  };

  const onEnter = (action: () => void) => (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      action();
    }
  };

  const errorLine =
    error !== '' ? (
      <Text c="red" size="sm" role="alert">
        {error}
      </Text>
    ) : null;

  if (step === 'pending') {
    return (
      <Dialog
        open={open}
        onClose={close}
        title="Request Sent"
        description={`You've been added to the waiting list for ${name.trim()}. An owner must approve your request.`}
      >
        <Group justify="flex-end">
          <Button onClick={close}>Got it</Button>
        </Group>
      </Dialog>
    );
  }

  if (step === 'token') {
    return (
      <Dialog
        open={open}
        onClose={close}
        title="Owner Token Required"
        description="This server has no registered owner. Enter the token printed in the server terminal to claim ownership."
      >
        <TextInput
          placeholder="Owner token..."
          autoFocus
          value={ownerToken}
          onChange={(event) => {
            setOwnerToken(event.currentTarget.value);
            setError('');
          }}
          onKeyDown={onEnter(() => void claimOwnership())}
        />
        {errorLine}
        <Group justify="flex-end">
          <Dialog.Cancel onPress={close} />
          <Button disabled={!canClaim} onClick={() => void claimOwnership()}>
            Claim Ownership
          </Button>
        </Group>
      </Dialog>
    );
  }

  return (
    <Dialog open={open} onClose={close} title="Add a Server" description="Enter a name and the server address to connect.">
      <TextInput placeholder="Server name..." autoFocus value={name} onChange={(event) => setName(event.currentTarget.value)} />
      <TextInput
        placeholder={ADDRESS_PLACEHOLDER}
        value={address}
        onChange={(event) => {
          setAddress(event.currentTarget.value);
          setError('');
        }}
        onKeyDown={onEnter(() => void addServer())}
      />
      {errorLine}
      <Group justify="flex-end">
        <Dialog.Cancel onPress={close} />
        <Button disabled={!canAdd} loading={busy} onClick={() => void addServer()}>
          Add Server
        </Button>
      </Group>
    </Dialog>
  );
}
