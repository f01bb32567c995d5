import {
  buttonLabelled,
  ENCRYPTION,
  ENCRYPTION_B64,
  entry,
  eventually,
  host,
  inputWithPlaceholder,
  metaOf,
  secretOf,
  SERVER_A,
  settle,
  SIGNING,
  SIGNING_B64,
  typeInto,
} from '../testing/identityTestHost';
import { MantineProvider } from '@mantine/core';
import { act, type ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ApiClientConfig } from '../session/apiClient';
import type { Identity } from '../model';
import { useTestRoot } from '../testing/testRoot';
import { IdentityGate, SessionProvider, useIdentity, type IdentityContextValue } from './IdentityGate';
import { BROWSER_IDENTITY_KEY } from './identityStorage';

const api = vi.hoisted(() => ({ authedFetch: vi.fn(), configureClient: vi.fn() }));
vi.mock('../session/apiClient', () => api);

const claimed = vi.hoisted(() => ({ keys: [] as string[] }));
vi.mock('../store/identityScope', () => ({
  claimCachesForIdentity: (publicKey: string) => {
    claimed.keys.push(publicKey);
    return false;
  },
}));

const SERVER_P = { id: 'p', name: 'Pending', url: 'https://p.example', pending: true };

function storeEntry(overrides: Record<string, unknown> = {}) {
  host.entry = secretOf({ sessionTokens: {}, ...overrides });
  host.meta = metaOf();
}

let context: IdentityContextValue | null = null;
/** Whether the caches were claimed before the children first drew. */
let claimedBeforeChildren: boolean | null = null;

function Probe() {
  context = useIdentity();
  claimedBeforeChildren ??= claimed.keys.includes(context.identity.publicKey);
  return <div id="app">ready</div>;
}

function withKit(node: ReactNode) {
  return <MantineProvider>{node}</MantineProvider>;
}

function lastConfig(): ApiClientConfig {
  return api.configureClient.mock.calls.at(-1)![0] as ApiClientConfig;
}

beforeEach(() => {
  host.reset();
  localStorage.clear();
  api.authedFetch.mockReset();
  api.authedFetch.mockResolvedValue(new Response('{}'));
  api.configureClient.mockReset();
  claimed.keys = [];
  context = null;
  claimedBeforeChildren = null;
});

afterEach(async () => {
  await settle();
});

describe('IdentityGate', () => {
  const view = useTestRoot();

  async function start(children: ReactNode = <Probe />) {
    view.render(withKit(<IdentityGate>{children}</IdentityGate>));
    await act(async () => settle());
  }

  const text = () => view.container.textContent ?? '';
  const button = (label: string) =>
    [...view.container.querySelectorAll('button')].find((b) => b.textContent === label) ?? null;

  it('draws nothing until the start-up load has finished', async () => {
    storeEntry();
    const read = host.hold('keychain_get');
    view.render(withKit(<IdentityGate><Probe /></IdentityGate>));
    await act(async () => settle());
    expect(view.container.querySelector('div, button')).toBeNull();
    read.release();
    await act(async () => settle());
    expect(text()).toContain('ready');
  });

  it('hands the keys to the host, then shows the application with an identity without key bytes', async () => {
    storeEntry();
    await start();
    expect(host.signingKey).toBe(SIGNING_B64);
    expect(host.encryptionKey).toBe(ENCRYPTION_B64);
    expect(context!.identity).toMatchObject({ publicKey: 'pk-1', username: 'alice' });
    expect(context!.identity.privateKeyBytes).toBeUndefined();
    expect(context!.identity.encryptionPrivateKeyBytes).toBeUndefined();
    expect(context!.servers).toEqual([SERVER_A]);
    expect(view.container.querySelector('[role="alert"]')).toBeNull();
  });

  it('claims the caches for the identity before the children draw', async () => {
    storeEntry();
    await start();
    expect(claimed.keys).toEqual(['pk-1']);
    expect(claimedBeforeChildren).toBe(true);
  });

  it('keeps the key bytes and shows the error when the host refuses a key', async () => {
    storeEntry();
    host.failures.set('load_signing_key', 'invalid PKCS#8 key');
    await start();
    expect(context!.identity.privateKeyBytes).toEqual(SIGNING);
    expect(context!.identity.encryptionPrivateKeyBytes).toEqual(ENCRYPTION);
    expect(text()).toContain('Your keys could not be stored in the system credential store: invalid PKCS#8 key');
    expect(text()).toContain('ready');
    await act(async () => view.container.querySelector<HTMLButtonElement>('[aria-label="Dismiss"]')!.click());
    expect(text()).not.toContain('Your keys could not be stored');
  });

  it('a later save that gets the keys into the host drops the page copies', async () => {
    storeEntry();
    host.failures.set('load_encryption_key', 'encryption key must be 32 bytes');
    await start();
    expect(context!.identity.encryptionPrivateKeyBytes).toEqual(ENCRYPTION);
    host.failures.clear();
    await act(async () => {
      context!.changeCaretColor('#ff00ff');
      await settle();
    });
    expect(context!.identity.privateKeyBytes).toBeUndefined();
    expect(context!.identity.encryptionPrivateKeyBytes).toBeUndefined();
    expect(context!.identity.caretColor).toBe('#ff00ff');
    expect(host.encryptionKey).toBe(ENCRYPTION_B64);
    expect(text()).not.toContain('Your keys could not be stored');
  });

  it('an unreadable credential store shows its error and "Retry", never the setup screen', async () => {
    storeEntry();
    host.failures.set('keychain_get', 'The credential store is locked');
    await start();
    expect(text()).toContain('The credential store is locked');
    expect(button('Retry')).not.toBeNull();
    expect(text()).not.toContain('Create New Identity');
    expect(text()).not.toContain('ready');

    host.failures.clear();
    await act(async () => {
      button('Retry')!.click();
      await settle();
    });
    expect(text()).toContain('ready');
    expect(context!.identity.username).toBe('alice');
  });

  it('shows the setup screen when nothing is stored', async () => {
    await start();
    expect(text()).toContain('Create New Identity');
    expect(text()).not.toContain('ready');
  });

  describe('an identity from the setup screen', () => {
    beforeEach(() => {
      vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:identity');
      vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => undefined);
    });
    afterEach(() => vi.restoreAllMocks());

    async function createThroughSetup() {
      await start();
      const type = async (placeholder: string, value: string) =>
        act(async () => typeInto(inputWithPlaceholder(view.container, placeholder)!, value));
      const press = async (label: string) =>
        act(async () => {
          buttonLabelled(view.container, label)!.click();
          await settle();
        });
      await press('Create New Identity');
      await type('Username...', 'grace');
      await press('Next');
      await type('Passphrase...', 'long enough');
      await type('Confirm passphrase...', 'long enough');
      await press('Create Identity');
      await eventually(() => expect(text()).toContain('ready'));
      await act(async () => settle());
    }

    it('is stored, its keys go to the host, and only then the page drops its copies', async () => {
      await createThroughSetup();
      const identity = context!.identity;
      expect(identity.username).toBe('grace');
      expect(claimed.keys).toEqual([identity.publicKey]);
      expect(claimedBeforeChildren).toBe(true);
      expect(Object.keys(entry())).toEqual([
        'privateKeyB64',
        'publicKey',
        'encryptionPublicKey',
        'encryptionPrivateKeyB64',
        'sessionTokens',
      ]);
      expect(host.signingKey).toBe(entry().privateKeyB64);
      expect(host.encryptionKey).toBe(entry().encryptionPrivateKeyB64);
      expect(JSON.parse(host.meta!)).toEqual({ username: 'grace', pfp: null, servers: [], favGifs: [] });
      expect(identity.privateKeyBytes).toBeUndefined();
      expect(identity.encryptionPrivateKeyBytes).toBeUndefined();
      expect(text()).not.toContain('Your keys could not be stored');
    });

    it('keeps its key bytes and shows the error when the credential store refuses it', async () => {
      host.failures.set('keychain_set', 'Access is denied.');
      await createThroughSetup();
      expect(context!.identity.username).toBe('grace');
      expect(context!.identity.privateKeyBytes).toBeInstanceOf(Uint8Array);
      expect(context!.identity.encryptionPrivateKeyBytes).toBeInstanceOf(Uint8Array);
      expect(host.commands()).not.toContain('load_signing_key');
      expect(text()).toContain('Your keys could not be stored in the system credential store: Access is denied.');
    });
  });

  it('moves the browser identity into the credential store', async () => {
    localStorage.setItem(
      BROWSER_IDENTITY_KEY,
      JSON.stringify({
        publicKey: 'pk-web',
        username: 'webby',
        pfp: null,
        servers: [],
        sessionTokens: {},
        favGifs: [],
        encryptionPublicKey: 'enc',
        privateKeyB64: SIGNING_B64,
        encryptionPrivateKeyB64: ENCRYPTION_B64,
      }),
    );
    await start();
    expect(context!.identity.username).toBe('webby');
    expect(entry().publicKey).toBe('pk-web');
    expect(localStorage.getItem(BROWSER_IDENTITY_KEY)).toBeNull();
  });

  it('gives an identity without encryption key one and tells every joined server', async () => {
    storeEntry({ encryptionPublicKey: undefined, encryptionPrivateKeyB64: undefined });
    host.meta = JSON.stringify({ username: 'alice', pfp: null, servers: [SERVER_A, SERVER_P], favGifs: [] });
    await start();
    const key = entry().encryptionPublicKey as string;
    expect(key).toMatch(/^[A-Za-z0-9+/]{43}=$/);
    expect(entry().encryptionPrivateKeyB64).toBe(host.encryptionKey);
    expect(host.calls.filter((c) => c.command === 'load_encryption_key')).toHaveLength(1);
    expect(context!.identity.encryptionPublicKey).toBe(key);
    expect(api.authedFetch.mock.calls).toEqual([
      ['https://a.example', '/profile', { method: 'PATCH', body: JSON.stringify({ encryptionPublicKey: key }) }],
    ]);
  });

  it('tokens from an earlier metadata file move into the entry at the next save', async () => {
    storeEntry({ privateKeyB64: undefined, encryptionPrivateKeyB64: undefined, sessionTokens: undefined });
    host.meta = JSON.stringify({
      username: 'alice',
      pfp: null,
      servers: [SERVER_A],
      favGifs: [],
      sessionTokens: { 'https://a.example': 'old' },
    });
    await start();
    expect(context!.identity.sessionTokens).toEqual({ 'https://a.example': 'old' });
    await act(async () => {
      context!.changeCaretColor('#abcdef');
      await settle();
    });
    expect(JSON.parse(host.meta)).toEqual({
      username: 'alice',
      pfp: null,
      servers: [SERVER_A],
      favGifs: [],
      caretColor: '#abcdef',
    });
    expect(entry().sessionTokens).toEqual({ 'https://a.example': 'old' });
  });

  describe('identity actions', () => {
    beforeEach(() => storeEntry());

    it('addServer upgrades a public http address and enables push only for the first server', async () => {
      host.meta = JSON.stringify({ username: 'alice', pfp: null, servers: [], favGifs: [] });
      await start();
      await act(async () => {
        context!.addServer({ id: 's1', name: 'One', url: 'http://chat.example.com' });
        context!.addServer({ id: 's2', name: 'Two', url: 'http://192.168.1.5:3000' });
        context!.addServer({ id: 's1', name: 'Again', url: 'https://other.example' });
        await settle();
      });
      expect(context!.servers).toEqual([
        { id: 's1', name: 'One', url: 'https://chat.example.com', pushEnabled: true },
        { id: 's2', name: 'Two', url: 'http://192.168.1.5:3000', pushEnabled: false },
      ]);
      expect(JSON.parse(host.meta!).servers).toEqual(context!.servers);
    });

    it('changeUsername with only blanks changes nothing and sends nothing', async () => {
      await start();
      host.calls = [];
      await act(async () => {
        context!.changeUsername('   ');
        context!.changeProfile(' ', 'data:x');
        await settle();
      });
      expect(context!.identity.username).toBe('alice');
      expect(host.calls).toEqual([]);
      expect(api.authedFetch).not.toHaveBeenCalled();
    });

    it('changeUsername trims, saves and tells the servers', async () => {
      await start();
      await act(async () => {
        context!.changeUsername('  bob ');
        await settle();
      });
      expect(context!.identity.username).toBe('bob');
      expect(JSON.parse(host.meta!).username).toBe('bob');
      expect(api.authedFetch).toHaveBeenCalledWith('https://a.example', '/profile', {
        method: 'PATCH',
        body: '{"username":"bob"}',
      });
    });

    it('changeProfile sends the picture only when given', async () => {
      await start();
      await act(async () => {
        context!.changeProfile(' carol ');
        context!.changeProfile('dave', 'data:image/png;base64,AA');
        await settle();
      });
      expect(context!.identity).toMatchObject({ username: 'dave', pfp: 'data:image/png;base64,AA' });
      expect(api.authedFetch.mock.calls.map((call) => (call[2] as RequestInit).body)).toEqual([
        '{"username":"carol"}',
        '{"username":"dave","pfp":"data:image/png;base64,AA"}',
      ]);
    });

    it('changeProfile tells which servers refused the change', async () => {
      await start();
      api.authedFetch.mockResolvedValueOnce(new Response('{"error":"Profile picture is too large"}', { status: 413 }));
      let refusals: unknown;
      await act(async () => {
        refusals = await context!.changeProfile('dave', 'data:image/png;base64,AA');
      });
      expect(refusals).toEqual([
        { server: expect.objectContaining({ url: 'https://a.example' }), status: 413, error: 'Profile picture is too large' },
      ]);
      expect(context!.identity).toMatchObject({ username: 'dave', pfp: 'data:image/png;base64,AA' });
    });

    it('server, caret and favourite changes build on each other and are saved', async () => {
      await start();
      await act(async () => {
        context!.addServer({ id: 'b', name: 'B', url: 'https://b.example' });
        context!.updateServer('a', { name: 'Renamed' });
        context!.addFavGif({ id: 'g1' });
        context!.addFavGif({ id: 'g2' });
        context!.addFavGif({ id: 'g1' });
        context!.removeFavGif('g1');
        context!.changeCaretColor('#111111');
        await settle();
      });
      expect(context!.servers.map((s) => [s.id, s.name, s.pushEnabled])).toEqual([
        ['a', 'Renamed', undefined],
        ['b', 'B', false],
      ]);
      expect(context!.identity.favGifs).toEqual([{ id: 'g2' }]);
      await act(async () => {
        context!.reorderServers([...context!.servers].reverse());
        context!.deleteServer('https://a.example');
        context!.changeCaretColor('');
        await settle();
      });
      expect(context!.servers.map((s) => s.id)).toEqual(['b']);
      expect(context!.identity.caretColor).toBeUndefined();
      expect(JSON.parse(host.meta!)).toEqual({
        username: 'alice',
        pfp: null,
        servers: context!.servers,
        favGifs: [{ id: 'g2' }],
      });
    });
  });

  describe('session client', () => {
    it('configures the client once per public key; tokens go through the latest identity', async () => {
      storeEntry();
      await start();
      expect(api.configureClient).toHaveBeenCalledTimes(1);
      const config = lastConfig();
      expect(config.publicKey).toBe('pk-1');
      expect(config.getSessionToken('https://a.example')).toBeNull();

      await act(async () => {
        config.setSessionToken('https://a.example', 'tok-1');
        await settle();
      });
      expect(config.getSessionToken('https://a.example')).toBe('tok-1');
      expect(entry().sessionTokens).toEqual({ 'https://a.example': 'tok-1' });
      expect(api.configureClient).toHaveBeenCalledTimes(1);

      await act(async () => {
        config.onSessionExpired('https://a.example');
        await settle();
      });
      expect(config.getSessionToken('https://a.example')).toBeNull();
      expect(entry().sessionTokens).toEqual({});
    });

    it('signs challenges with the host once the page has no key bytes', async () => {
      storeEntry();
      await start();
      host.calls = [];
      const signature = lastConfig().signChallenge('challenge-text');
      await expect(signature).rejects.toBe('unknown command sign_payload');
      expect(host.calls).toEqual([{ command: 'sign_payload', args: { payload: 'challenge-text' } }]);
    });
  });
});

describe('SessionProvider', () => {
  const view = useTestRoot();
  const identity = (publicKey: string): Identity => ({
    publicKey,
    username: 'x',
    encryptionPublicKey: '',
    servers: [],
    sessionTokens: {},
    favGifs: [],
  });
  const noop = () => undefined;

  it('reconfigures only when the public key changes', () => {
    view.render(<SessionProvider identity={identity('k1')} onSessionExpired={noop} persistSessionToken={noop} />);
    view.render(
      <SessionProvider identity={{ ...identity('k1'), username: 'y' }} onSessionExpired={noop} persistSessionToken={noop} />,
    );
    expect(api.configureClient).toHaveBeenCalledTimes(1);
    view.render(<SessionProvider identity={identity('k2')} onSessionExpired={noop} persistSessionToken={noop} />);
    expect(api.configureClient.mock.calls.map((call) => (call[0] as ApiClientConfig).publicKey)).toEqual(['k1', 'k2']);
  });

  it('asks once for notification permission while it is undecided and logs the answer', async () => {
    const requestPermission = vi.fn(async () => 'granted' as NotificationPermission);
    vi.stubGlobal('Notification', { permission: 'default', requestPermission });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    view.render(<SessionProvider identity={identity('k1')} onSessionExpired={noop} persistSessionToken={noop} />);
    view.render(<SessionProvider identity={identity('k2')} onSessionExpired={noop} persistSessionToken={noop} />);
    await act(async () => settle());
    expect(requestPermission).toHaveBeenCalledTimes(1);
    expect(warn).toHaveBeenCalledWith('Notification permission:', 'granted');
    warn.mockRestore();
    vi.unstubAllGlobals();
  });

  it('does not ask when the permission is already decided', async () => {
    const requestPermission = vi.fn();
    vi.stubGlobal('Notification', { permission: 'denied', requestPermission });
    view.render(<SessionProvider identity={identity('k1')} onSessionExpired={noop} persistSessionToken={noop} />);
    await act(async () => settle());
    expect(requestPermission).not.toHaveBeenCalled();
    vi.unstubAllGlobals();
  });
});

describe('useIdentity', () => {
  const view = useTestRoot();

  it('fails outside the gate', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(() => view.render(<Probe />)).toThrow('useIdentity must be used within IdentityGate');
    error.mockRestore();
  });
});
