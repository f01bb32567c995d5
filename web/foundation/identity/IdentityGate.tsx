// Every window starts behind the gate: it loads the identity, hands its private keys to the host,
// and only then shows the application; without an identity it shows the setup screen. Afterwards
// it keeps the identity current and saves every change back through the host.
import { Alert, Button, Stack, Text } from '@mantine/core';
import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useRef,
  useState,
  type ReactNode,
} from 'react';
import { upgradeToHttps } from '../addressRules';
import { exposeForAutomation } from '../automationRegistry';
import { configureClient } from '../session/apiClient';
import { claimCachesForIdentity } from '../store/identityScope';
import type { GifItem, Identity, ServerEntry } from '../model';
import { errorText } from '../host/hostBridge';
import { signChallengeText } from './identityCrypto';
import {
  broadcastProfilePatch,
  ensureEncryptionKeyInKeychain,
  loadStartupIdentity,
  saveIdentityMetadata,
  storeIdentityAndKeys,
  type ProfilePatch,
  type ProfileRefusal,
} from './identityStorage';
import { IdentitySetupScreen } from './IdentitySetupScreen';
import { sameSavedGif } from './favGifs';

export interface IdentityContextValue {
  /** The current identity (without key bytes once the host holds them). */
  identity: Identity;
  servers: ServerEntry[];
  changeUsername(name: string): void;
  changePfp(pfp: string | null): void;
  /**
   * Stores the new name (and picture, when given) and sends them to every joined server; resolves
   * with the servers that did not take them. A name of blanks changes nothing.
   */
  changeProfile(username: string, pfp?: string | null): Promise<ProfileRefusal[]>;
  addServer(entry: ServerEntry): void;
  updateServer(id: string, partial: Partial<ServerEntry>): void;
  deleteServer(url: string): void;
  reorderServers(list: ServerEntry[]): void;
  changeCaretColor(colour: string): void;
  addFavGif(gif: GifItem): void;
  removeFavGif(id: string): void;
}

const IdentityContext = createContext<IdentityContextValue | null>(null);

export function useIdentity(): IdentityContextValue {
  const value = useContext(IdentityContext);
  if (!value) throw new Error('useIdentity must be used within IdentityGate');
  return value;
}

export function keyStorageErrorText(error: string): string {
  return `Your keys could not be stored in the system credential store: ${error}`;
}

type GateState =
  | { phase: 'loading' }
  | { phase: 'unreadable'; error: string }
  | { phase: 'setup' }
  | { phase: 'ready'; identity: Identity };

export function IdentityGate({ children }: { children?: ReactNode }) {
  const [state, setState] = useState<GateState>({ phase: 'loading' });
  const [keyError, setKeyError] = useState<string | null>(null);
  const [attempt, setAttempt] = useState(0);
  // The latest identity, also between a save and the render it causes, so that changes made
  // in quick succession build on each other.
  const identityRef = useRef<Identity | null>(null);

  const makeCurrent = useCallback((identity: Identity) => {
    identityRef.current = identity;
    setState({ phase: 'ready', identity });
  }, []);

  /** Makes an identity current when it arrives from the start-up load or the setup screen. */
  const adopt = useCallback(
    (identity: Identity) => {
      // Caches another identity left behind must be gone before any view reads them.
      claimCachesForIdentity(identity.publicKey);
      makeCurrent(identity);
    },
    [makeCurrent],
  );

  const saveIdentity = useCallback(
    (identity: Identity) => {
      makeCurrent(identity);
      if (!identity.privateKeyBytes) {
        void saveIdentityMetadata(identity);
        return;
      }
      // The page keeps its key copies until the entry and the host both hold them; until then
      // the page-side crypto serves the identity.
      storeIdentityAndKeys(identity).then(
        () => {
          const current = identityRef.current;
          if (!current || current.publicKey !== identity.publicKey) return;
          const next = { ...current };
          if (next.privateKeyBytes === identity.privateKeyBytes) delete next.privateKeyBytes;
          if (next.encryptionPrivateKeyBytes === identity.encryptionPrivateKeyBytes) {
            delete next.encryptionPrivateKeyBytes;
          }
          makeCurrent(next);
          setKeyError(null);
        },
        (error: unknown) => setKeyError(errorText(error)),
      );
    },
    [makeCurrent],
  );

  // Once per attempt (the first appearance, then each "Retry"), even when effects run twice.
  const startedAttempt = useRef(-1);
  useEffect(() => {
    if (startedAttempt.current === attempt) return;
    startedAttempt.current = attempt;
    void loadStartupIdentity().then((result) => {
      if (result.identity) {
        if (result.error !== undefined) setKeyError(result.error);
        adopt(result.identity);
      } else if (result.error !== undefined) {
        setState({ phase: 'unreadable', error: result.error });
      } else {
        setState({ phase: 'setup' });
      }
    });
  }, [adopt, attempt]);

  const onIdentityReady = useCallback(
    (identity: Identity) => {
      claimCachesForIdentity(identity.publicKey);
      saveIdentity(identity);
    },
    [saveIdentity],
  );

  if (state.phase === 'loading') return null;
  if (state.phase === 'unreadable') {
    return (
      <CredentialStoreError
        error={state.error}
        onRetry={() => {
          setState({ phase: 'loading' });
          setAttempt((n) => n + 1);
        }}
      />
    );
  }
  if (state.phase === 'setup') return <IdentitySetupScreen onIdentityReady={onIdentityReady} />;

  return (
    <IdentityProviders
      identity={state.identity}
      identityRef={identityRef}
      saveIdentity={saveIdentity}
      makeCurrent={makeCurrent}
    >
      {keyError !== null && <KeyErrorBanner error={keyError} onDismiss={() => setKeyError(null)} />}
      {children}
    </IdentityProviders>
  );
}

function IdentityProviders({
  identity,
  identityRef,
  saveIdentity,
  makeCurrent,
  children,
}: {
  identity: Identity;
  identityRef: { readonly current: Identity | null };
  saveIdentity(identity: Identity): void;
  /** Makes an identity current without saving it. */
  makeCurrent(identity: Identity): void;
  children?: ReactNode;
}) {
  // Every action and callback works on the latest identity, not the one of its render.
  const latest = useCallback((): Identity => identityRef.current as Identity, [identityRef]);

  const value = useMemo<IdentityContextValue>(() => {
    const send = (patch: ProfilePatch) => broadcastProfilePatch(latest().servers, patch);
    return {
      identity,
      servers: identity.servers,
      changeUsername(name) {
        const username = name.trim();
        if (!username) return;
        saveIdentity({ ...latest(), username });
        void send({ username });
      },
      changePfp(pfp) {
        saveIdentity({ ...latest(), pfp });
        void send({ pfp });
      },
      changeProfile(name, pfp) {
        const username = name.trim();
        if (!username) return Promise.resolve([]);
        if (pfp === undefined) {
          saveIdentity({ ...latest(), username });
          return send({ username });
        }
        saveIdentity({ ...latest(), username, pfp });
        return send({ username, pfp });
      },
      addServer(entry) {
        const current = latest();
        if (current.servers.some((server) => server.id === entry.id)) return;
        const added: ServerEntry = { ...entry, url: upgradeToHttps(entry.url), pushEnabled: current.servers.length === 0 };
        saveIdentity({ ...current, servers: [...current.servers, added] });
      },
      updateServer(id, partial) {
        const current = latest();
        saveIdentity({
          ...current,
          servers: current.servers.map((server) => (server.id === id ? { ...server, ...partial } : server)),
        });
      },
      deleteServer(url) {
        const current = latest();
        saveIdentity({ ...current, servers: current.servers.filter((server) => server.url !== url) });
      },
      reorderServers(list) {
        saveIdentity({ ...latest(), servers: list });
      },
      changeCaretColor(colour) {
        const next = { ...latest() };
        if (colour) next.caretColor = colour;
        else delete next.caretColor;
        saveIdentity(next);
      },
      addFavGif(gif) {
        const current = latest();
        if (current.favGifs.some((fav) => fav.id === gif.id || sameSavedGif(fav, gif))) return;
        saveIdentity({ ...current, favGifs: [gif, ...current.favGifs] });
      },
      removeFavGif(id) {
        const current = latest();
        saveIdentity({ ...current, favGifs: current.favGifs.filter((fav) => fav.id !== id) });
      },
    };
  }, [identity, latest, saveIdentity]);

  // Older identities have no encryption key; the credential entry gets one and the servers learn
  // it. The new key only needs to reach the identity in memory: the entry already holds it.
  const { publicKey, encryptionPublicKey } = identity;
  useEffect(() => {
    if (encryptionPublicKey) return;
    // No cancelling on clean-up: the entry keeps a key once it is made, so a result that came
    // back must still reach the identity; the checks below drop it when it no longer fits.
    ensureEncryptionKeyInKeychain().then(
      (key) => {
        if (!key) return;
        const current = latest();
        if (current.publicKey !== publicKey || current.encryptionPublicKey) return;
        makeCurrent({ ...current, encryptionPublicKey: key });
        void broadcastProfilePatch(current.servers, { encryptionPublicKey: key });
      },
      () => undefined,
    );
  }, [publicKey, encryptionPublicKey, latest, makeCurrent]);

  const persistSessionToken = useCallback(
    (serverUrl: string, token: string) => {
      const current = latest();
      saveIdentity({ ...current, sessionTokens: { ...current.sessionTokens, [serverUrl]: token } });
    },
    [latest, saveIdentity],
  );

  const onSessionExpired = useCallback(
    (serverUrl: string) => {
      const current = latest();
      const sessionTokens = { ...current.sessionTokens };
      delete sessionTokens[serverUrl];
      saveIdentity({ ...current, sessionTokens });
    },
    [latest, saveIdentity],
  );

  useEffect(() => exposeForAutomation('identity', value), [value]);
  return (
    <IdentityContext.Provider value={value}>
      <SessionProvider identity={identity} onSessionExpired={onSessionExpired} persistSessionToken={persistSessionToken}>
        {children}
      </SessionProvider>
    </IdentityContext.Provider>
  );
}

// ---------------------------------------------------------------------------------------------

export interface SessionProviderProps {
  identity: Identity;
  onSessionExpired(serverUrl: string): void;
  persistSessionToken(serverUrl: string, token: string): void;
  children?: ReactNode;
}

/** Gives the REST client its identity-bound configuration. */
export function SessionProvider({ identity, onSessionExpired, persistSessionToken, children }: SessionProviderProps) {
  // The configuration is installed once per public key; its callbacks read these refs, so they
  // always see the latest identity and callbacks without reconfiguring.
  const identityRef = useRef(identity);
  identityRef.current = identity;
  const persistRef = useRef(persistSessionToken);
  persistRef.current = persistSessionToken;
  const expiredRef = useRef(onSessionExpired);
  expiredRef.current = onSessionExpired;
  const configuredKey = useRef<string | null>(null);

  // During render, so that the children's first effects already find the client configured.
  if (configuredKey.current !== identity.publicKey) {
    configuredKey.current = identity.publicKey;
    configureClient({
      publicKey: identity.publicKey,
      // Once the host holds the key the page has no bytes and signChallengeText asks the host.
      signChallenge: (challenge) => signChallengeText(identityRef.current.privateKeyBytes, challenge),
      getSessionToken: (serverUrl) => identityRef.current.sessionTokens[serverUrl] ?? null,
      setSessionToken: (serverUrl, token) => persistRef.current(serverUrl, token),
      onSessionExpired: (serverUrl) => expiredRef.current(serverUrl),
    });
  }

  const askedForNotifications = useRef(false);
  useEffect(() => {
    if (askedForNotifications.current) return;
    askedForNotifications.current = true;
    if (typeof Notification === 'undefined' || Notification.permission !== 'default') return;
    void Promise.resolve(Notification.requestPermission()).then(
      (answer) => console.warn('Notification permission:', answer),
      () => undefined,
    );
  }, []);

  return <>{children}</>;
}

// ---------------------------------------------------------------------------------------------

/** The credential store could not be read: an identity may exist, so no setup screen. */
function CredentialStoreError({ error, onRetry }: { error: string; onRetry(): void }) {
  return (
    <div
      style={{
        position: 'fixed',
        inset: 0,
        background: 'var(--background)',
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
      }}
    >
      <div data-vostral-drag-region="" style={{ position: 'absolute', top: 0, left: 0, right: 0, height: 40 }} />
      <Stack align="center" gap="md" style={{ width: 320 }}>
        <Text c="red" ta="center" role="alert">
          {error}
        </Text>
        <Button onClick={onRetry}>Retry</Button>
      </Stack>
    </div>
  );
}

/** The keys stayed in the page because the credential store or the host refused them. */
function KeyErrorBanner({ error, onDismiss }: { error: string; onDismiss(): void }) {
  return (
    <Alert
      color="red"
      variant="filled"
      role="alert"
      withCloseButton
      closeButtonLabel="Dismiss"
      onClose={onDismiss}
      style={{
        position: 'fixed',
        bottom: 16,
        left: '50%',
        transform: 'translateX(-50%)',
        maxWidth: 480,
        zIndex: 1000,
      }}
    >
      {keyStorageErrorText(error)}
    </Alert>
  );
}
