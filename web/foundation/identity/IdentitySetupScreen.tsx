// The first screen without an identity: create a new one, import an identity file, or recover
// the identity this computer's credential store already holds.
import { Avatar, Box, Button, Group, PasswordInput, Stack, Text, TextInput, Title } from '@mantine/core';
import { useRef, useState, type ChangeEvent, type KeyboardEvent, type ReactNode } from 'react';
import { errorText, isDesktopHost } from '../host/hostBridge';
import type { Identity } from '../model';
import { createIdentity, serializeIdentityFile, unlockIdentityFile, type IdentityFile } from './identityCrypto';
import { loadIdentityFromKeychain, loadKeysIntoHost, parseIdentity, withoutKeyBytes } from './identityStorage';

export type SetupStep = 'choose' | 'create-info' | 'create-passphrase' | 'import-passphrase';

const SUBTITLES: Record<SetupStep, string> = {
  choose: 'Secure chat for gamers',
  'create-info': 'Set up your identity',
  'create-passphrase': 'Protect your identity',
  'import-passphrase': 'Unlock your identity',
};

/** The ninth step of the usual type scale (12, 14, 16, 18, 20, 24, 30, 36, 48 px). */
const PRODUCT_NAME_SIZE = 48;

function failureText(error: unknown, fallback: string): string {
  return errorText(error) || fallback;
}

/** Offers the identity file as a download; the desktop host saves it into the download folder. */
function downloadIdentityFile(file: IdentityFile, name: string): void {
  const blob = new Blob([serializeIdentityFile(file)], { type: 'application/json' });
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = `vostral-identity-${name}.json`;
  link.style.display = 'none';
  document.body.appendChild(link);
  link.click();
  link.remove();
  // The download reads the blob after the click returns; freeing it at once could cut it off.
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}

function isIdentityFile(value: unknown): value is IdentityFile {
  if (typeof value !== 'object' || value === null) return false;
  const file = value as Partial<IdentityFile>;
  return file.version === 1 && !!file.publicKey && !!file.encryptedPrivateKey;
}

function readAsDataUrl(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error('Could not read the picture'));
    reader.readAsDataURL(file);
  });
}

export function IdentitySetupScreen({ onIdentityReady }: { onIdentityReady(identity: Identity): void }) {
  const [step, setStep] = useState<SetupStep>('choose');
  const [username, setUsername] = useState('');
  const [pfp, setPfp] = useState<string | null>(null);
  const [passphrase, setPassphrase] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [file, setFile] = useState<IdentityFile | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const pictureInput = useRef<HTMLInputElement>(null);
  const importInput = useRef<HTMLInputElement>(null);

  const pickPicture = async (event: ChangeEvent<HTMLInputElement>) => {
    const picked = event.target.files?.[0];
    event.target.value = '';
    if (!picked) return;
    try {
      setPfp(await readAsDataUrl(picked));
    } catch (failure) {
      setError(errorText(failure));
    }
  };

  const pickImportFile = async (event: ChangeEvent<HTMLInputElement>) => {
    const picked = event.target.files?.[0];
    event.target.value = '';
    if (!picked) return;
    try {
      const text = await picked.text();
      let parsed: unknown;
      try {
        parsed = JSON.parse(text);
      } catch (failure) {
        setError(errorText(failure));
        return;
      }
      if (!isIdentityFile(parsed)) {
        setError('Invalid identity file format');
        return;
      }
      setError('');
      setFile(parsed);
      setPassphrase('');
      setStep('import-passphrase');
    } catch {
      setError('Could not read identity file');
    }
  };

  const create = async () => {
    if (busy) return;
    if (passphrase !== confirmation) {
      setError('Passphrases do not match');
      return;
    }
    if (passphrase.length < 4) {
      setError('Passphrase must be at least 4 characters');
      return;
    }
    setBusy(true);
    setError('');
    const name = username.trim();
    try {
      const created = await createIdentity(name, pfp, passphrase);
      downloadIdentityFile(created.file, name);
      onIdentityReady(created.identity);
    } catch (failure) {
      setError(failureText(failure, 'Failed to create identity'));
      setBusy(false);
    }
  };

  const unlock = async () => {
    if (!file || !passphrase || busy) return;
    setBusy(true);
    setError('');
    try {
      onIdentityReady(await unlockIdentityFile(file, passphrase));
    } catch (failure) {
      setError(failureText(failure, 'Failed to decrypt identity'));
      setBusy(false);
    }
  };

  const recover = async () => {
    if (busy) return;
    setBusy(true);
    setError('');
    try {
      const text = await loadIdentityFromKeychain();
      if (text === null) {
        setError("No identity found in this device's credential store.");
        setBusy(false);
        return;
      }
      const identity = parseIdentity(text);
      if (identity.privateKeyBytes) {
        await loadKeysIntoHost(identity);
        onIdentityReady(withoutKeyBytes(identity));
      } else {
        onIdentityReady(identity);
      }
    } catch (failure) {
      setError(failureText(failure, 'Failed to recover from credential store'));
      setBusy(false);
    }
  };

  const submitOnEnter = (action: () => void) => (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      action();
    }
  };

  let content: ReactNode;
  if (step === 'choose') {
    content = (
      <>
        <Button
          fullWidth
          onClick={() => {
            setError('');
            setStep('create-info');
          }}
        >
          Create New Identity
        </Button>
        {isDesktopHost && (
          <Button fullWidth variant="default" disabled={busy} onClick={() => void recover()}>
            {busy ? 'Recovering...' : 'Recover from this device'}
          </Button>
        )}
        <Button fullWidth variant="default" onClick={() => importInput.current?.click()}>
          Import from file
        </Button>
      </>
    );
  } else if (step === 'create-info') {
    content = (
      <>
        <TextInput
          placeholder="Username..."
          value={username}
          onChange={(event) => setUsername(event.currentTarget.value)}
          autoFocus
          autoCapitalize="none"
          autoCorrect="off"
          autoComplete="off"
          spellCheck={false}
        />
        <Group gap="sm" wrap="nowrap">
          {pfp && (
            <Avatar
              src={pfp}
              alt=""
              radius="50%"
              data-testid="pfp-preview"
              style={{ width: 40, height: 40, minWidth: 40, borderRadius: '50%' }}
            />
          )}
          <Button variant="default" style={{ flex: 1 }} onClick={() => pictureInput.current?.click()}>
            {pfp ? 'Change Photo' : 'Add Profile Photo (optional)'}
          </Button>
        </Group>
        <Button
          fullWidth
          disabled={!username.trim()}
          onClick={() => {
            setError('');
            setPassphrase('');
            setConfirmation('');
            setStep('create-passphrase');
          }}
        >
          Next
        </Button>
        <Button fullWidth variant="subtle" onClick={() => setStep('choose')}>
          Back
        </Button>
      </>
    );
  } else if (step === 'create-passphrase') {
    content = (
      <>
        <PasswordInput
          placeholder="Passphrase..."
          value={passphrase}
          onChange={(event) => setPassphrase(event.currentTarget.value)}
          autoFocus
        />
        <PasswordInput
          placeholder="Confirm passphrase..."
          value={confirmation}
          onChange={(event) => setConfirmation(event.currentTarget.value)}
          onKeyDown={submitOnEnter(() => {
            if (passphrase) void create();
          })}
        />
        <Text size="sm" c="dimmed">
          Your passphrase encrypts your private key. Store your identity file safely — you'll need both to recover
          access on another device.
        </Text>
        <Button fullWidth disabled={!passphrase || busy} onClick={() => void create()}>
          {busy ? 'Creating...' : 'Create Identity'}
        </Button>
        <Button fullWidth variant="subtle" onClick={() => setStep('create-info')}>
          Back
        </Button>
      </>
    );
  } else {
    content = (
      <>
        <Text ta="center">
          Identity: <b>{file?.username}</b>
        </Text>
        <PasswordInput
          placeholder="Passphrase..."
          value={passphrase}
          onChange={(event) => setPassphrase(event.currentTarget.value)}
          onKeyDown={submitOnEnter(() => void unlock())}
          autoFocus
        />
        <Button fullWidth disabled={!passphrase || busy} onClick={() => void unlock()}>
          {busy ? 'Unlocking...' : 'Unlock'}
        </Button>
        <Button fullWidth variant="subtle" onClick={() => setStep('choose')}>
          Back
        </Button>
      </>
    );
  }

  return (
    <Box
      style={{
        position: 'fixed',
        inset: 0,
        background: 'var(--background)',
        display: 'flex',
        flexDirection: 'column',
        alignItems: 'center',
        justifyContent: 'center',
        overflowY: 'auto',
      }}
    >
      <div data-vostral-drag-region="" style={{ position: 'absolute', top: 0, left: 0, right: 0, height: 40 }} />
      <Stack gap="lg" style={{ width: 320 }}>
        <Stack gap={4} align="center">
          <Title order={1} style={{ fontSize: PRODUCT_NAME_SIZE, fontWeight: 800, letterSpacing: -1 }}>
            Vostral
          </Title>
          <Text c="dimmed">{SUBTITLES[step]}</Text>
        </Stack>
        <Stack gap="sm" style={{ width: 320 }}>
          {content}
        </Stack>
        {error && (
          <Text c="red" size="sm" ta="center" role="alert">
            {error}
          </Text>
        )}
      </Stack>
      <input ref={pictureInput} type="file" accept="image/*" hidden onChange={(event) => void pickPicture(event)} />
      <input
        ref={importInput}
        type="file"
        accept=".json,application/json"
        hidden
        onChange={(event) => void pickImportFile(event)}
      />
    </Box>
  );
}
