import {
  buttonLabelled,
  eventually,
  host,
  ENCRYPTION_B64,
  inputWithPlaceholder,
  metaOf,
  pickFiles,
  secretOf,
  settle,
  SIGNING_B64,
  typeInto,
} from '../testing/identityTestHost';
import { MantineProvider } from '@mantine/core';
import { act } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Identity } from '../model';
import { useTestRoot } from '../testing/testRoot';
import { createIdentity, serializeIdentityFile, type IdentityFile } from './identityCrypto';
import { IdentitySetupScreen } from './IdentitySetupScreen';

vi.mock('../session/apiClient', () => ({ authedFetch: vi.fn() }));

let importable: IdentityFile;
beforeAll(async () => {
  importable = (await createIdentity('frank', null, 'open sesame')).file;
});

beforeEach(() => {
  host.reset();
});

describe('IdentitySetupScreen', () => {
  const view = useTestRoot();
  const onIdentityReady = vi.fn<(identity: Identity) => void>();

  beforeEach(() => onIdentityReady.mockReset());
  afterEach(async () => settle());

  function show() {
    view.render(
      <MantineProvider>
        <IdentitySetupScreen onIdentityReady={onIdentityReady} />
      </MantineProvider>,
    );
  }

  const text = () => view.container.textContent ?? '';
  const button = (label: string) => buttonLabelled(view.container, label);
  const input = (placeholder: string) => inputWithPlaceholder(view.container, placeholder)!;
  const errorLine = () => view.container.querySelector('[role="alert"]')?.textContent ?? null;
  const fileInput = (accept: string) => view.container.querySelector<HTMLInputElement>(`input[type="file"][accept="${accept}"]`)!;

  async function click(label: string) {
    await act(async () => {
      button(label)!.click();
      await settle();
    });
  }

  async function type(placeholder: string, value: string, index = 0) {
    const field = view.container.querySelectorAll<HTMLInputElement>(`input[placeholder="${placeholder}"]`)[index]!;
    await act(async () => typeInto(field, value));
  }

  async function importText(content: string) {
    await act(async () => {
      pickFiles(fileInput('.json,application/json'), [new File([content], 'id.json', { type: 'application/json' })]);
      await settle();
    });
  }

  it('fills the window with the product name, a drag strip and 320 px columns', () => {
    show();
    const title = [...view.container.querySelectorAll('h1')].find((h) => h.textContent === 'Vostral')!;
    expect(title.style.fontSize).toBe('48px');
    expect(title.style.fontWeight).toBe('800');
    expect(title.style.letterSpacing).toBe('-1px');
    const strip = view.container.querySelector<HTMLElement>('[data-vostral-drag-region]')!;
    expect(strip.style.height).toBe('40px');
    expect(strip.style.position).toBe('absolute');
    expect([...view.container.querySelectorAll<HTMLElement>('div')].some((d) => d.style.width === '320px')).toBe(true);
    expect(text()).toContain('Secure chat for gamers');
  });

  it('offers the three ways in on the desktop', () => {
    show();
    expect(button('Create New Identity')).not.toBeNull();
    expect(button('Recover from this device')).not.toBeNull();
    expect(button('Import from file')).not.toBeNull();
  });

  describe('recover from this device', () => {
    it('says so when the credential store holds nothing', async () => {
      show();
      await click('Recover from this device');
      expect(errorLine()).toBe("No identity found in this device's credential store.");
      expect(button('Recover from this device')!.disabled).toBe(false);
      expect(onIdentityReady).not.toHaveBeenCalled();
    });

    it('is disabled and labelled "Recovering..." while busy', async () => {
      const read = host.hold('keychain_get');
      show();
      await click('Recover from this device');
      expect(button('Recovering...')!.disabled).toBe(true);
      read.release();
      await act(async () => settle());
      expect(button('Recover from this device')).not.toBeNull();
    });

    it('hands both keys to the host and the identity without them to the gate', async () => {
      host.entry = secretOf({ sessionTokens: {} });
      host.meta = metaOf({ servers: [] });
      show();
      await click('Recover from this device');
      expect(host.signingKey).toBe(SIGNING_B64);
      expect(host.encryptionKey).toBe(ENCRYPTION_B64);
      const identity = onIdentityReady.mock.calls[0]![0];
      expect(identity).toMatchObject({ publicKey: 'pk-1', username: 'alice' });
      expect(identity.privateKeyBytes).toBeUndefined();
      expect(identity.encryptionPrivateKeyBytes).toBeUndefined();
    });

    it('shows the failure text', async () => {
      host.failures.set('keychain_get', 'The credential store is locked');
      show();
      await click('Recover from this device');
      expect(errorLine()).toBe('The credential store is locked');
    });
  });

  describe('import from file', () => {
    it('refuses a file of version 2', async () => {
      show();
      await importText(JSON.stringify({ ...importable, version: 2 }));
      expect(errorLine()).toBe('Invalid identity file format');
      expect(text()).toContain('Secure chat for gamers');
    });

    it('refuses a file without a public key or encrypted key', async () => {
      show();
      await importText(JSON.stringify({ ...importable, publicKey: '' }));
      expect(errorLine()).toBe('Invalid identity file format');
      const { encryptedPrivateKey: _gone, ...rest } = importable;
      await importText(JSON.stringify(rest));
      expect(errorLine()).toBe('Invalid identity file format');
    });

    it("shows the parser's error for a text that is not JSON", async () => {
      let parserText = '';
      try {
        JSON.parse('not json at all');
      } catch (error) {
        parserText = (error as Error).message;
      }
      show();
      await importText('not json at all');
      expect(errorLine()).toBe(parserText);
    });

    it('shows "Could not read identity file" when the file cannot be read', async () => {
      show();
      const broken = new File(['x'], 'id.json');
      broken.text = () => Promise.reject(new Error('gone'));
      await act(async () => {
        pickFiles(fileInput('.json,application/json'), [broken]);
        await settle();
      });
      expect(errorLine()).toBe('Could not read identity file');
    });

    it('a cancelled picker does nothing', async () => {
      show();
      await act(async () => {
        pickFiles(fileInput('.json,application/json'), []);
        await settle();
      });
      expect(errorLine()).toBeNull();
      expect(text()).toContain('Secure chat for gamers');
    });

    it('unlocks a valid file with its passphrase', async () => {
      show();
      await importText(serializeIdentityFile(importable));
      expect(text()).toContain('Unlock your identity');
      expect(view.container.querySelector('b')!.textContent).toBe('frank');
      expect(text()).toContain('Identity: frank');
      expect(button('Unlock')!.disabled).toBe(true);

      await type('Passphrase...', 'wrong one');
      await click('Unlock');
      await eventually(() => expect(errorLine()).toBe('Wrong passphrase or corrupted identity file'));
      expect(button('Unlock')!.disabled).toBe(false);

      await type('Passphrase...', 'open sesame');
      await click('Unlock');
      await eventually(() => expect(onIdentityReady).toHaveBeenCalledTimes(1));
      expect(onIdentityReady.mock.calls[0]![0]).toMatchObject({ publicKey: importable.publicKey, username: 'frank' });
    });

    it('goes back to the choice', async () => {
      show();
      await importText(serializeIdentityFile(importable));
      await click('Back');
      expect(text()).toContain('Secure chat for gamers');
    });
  });

  describe('create', () => {
    async function toPassphraseStep(name = 'grace') {
      show();
      await click('Create New Identity');
      await type('Username...', name);
      await click('Next');
    }

    it('asks for a user name without automatic capitals or correction', async () => {
      show();
      await click('Create New Identity');
      expect(text()).toContain('Set up your identity');
      const field = input('Username...');
      expect(field.getAttribute('autocapitalize')).toBe('none');
      expect(field.getAttribute('autocorrect')).toBe('off');
      expect(document.activeElement).toBe(field);
      expect(button('Next')!.disabled).toBe(true);
      await type('Username...', '   ');
      expect(button('Next')!.disabled).toBe(true);
      await type('Username...', ' grace ');
      expect(button('Next')!.disabled).toBe(false);
      await click('Back');
      expect(text()).toContain('Secure chat for gamers');
    });

    it('shows the chosen picture as a 40 px round preview', async () => {
      show();
      await click('Create New Identity');
      expect(button('Add Profile Photo (optional)')).not.toBeNull();
      await act(async () => {
        pickFiles(fileInput('image/*'), [new File([new Uint8Array([137, 80, 78, 71])], 'me.png', { type: 'image/png' })]);
        await settle();
      });
      expect(button('Change Photo')).not.toBeNull();
      const preview = view.container.querySelector<HTMLElement>('[data-testid="pfp-preview"]')!;
      expect(preview.style.width).toBe('40px');
      expect(preview.style.height).toBe('40px');
      expect(preview.style.borderRadius).toBe('50%');
      expect(preview.querySelector('img')!.getAttribute('src')).toMatch(/^data:image\/png;base64,/);
    });

    it('passphrases that differ', async () => {
      await toPassphraseStep();
      expect(text()).toContain('Protect your identity');
      expect(button('Create Identity')!.disabled).toBe(true);
      await type('Passphrase...', 'abcdef');
      await type('Confirm passphrase...', 'abcdeg');
      await click('Create Identity');
      expect(errorLine()).toBe('Passphrases do not match');
      expect(onIdentityReady).not.toHaveBeenCalled();
    });

    it('a passphrase that is too short', async () => {
      await toPassphraseStep();
      await type('Passphrase...', 'abc');
      await type('Confirm passphrase...', 'abc');
      await click('Create Identity');
      expect(errorLine()).toBe('Passphrase must be at least 4 characters');
    });

    it('shows the note about the passphrase and goes back to the name', async () => {
      await toPassphraseStep();
      expect(text()).toContain(
        "Your passphrase encrypts your private key. Store your identity file safely — you'll need both to recover access on another device.",
      );
      await click('Back');
      expect(input('Username...').value).toBe('grace');
    });

    it('creates the identity, offers its file as a download and hands it over', async () => {
      const blobs: Blob[] = [];
      const createObjectURL = vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => {
        blobs.push(blob as Blob);
        return 'blob:identity';
      });
      const clicked: { download: string; href: string }[] = [];
      const anchorClick = vi
        .spyOn(HTMLAnchorElement.prototype, 'click')
        .mockImplementation(function (this: HTMLAnchorElement) {
          clicked.push({ download: this.download, href: this.getAttribute('href')! });
        });
      try {
        await toPassphraseStep('  grace ');
        await type('Passphrase...', 'long enough');
        await type('Confirm passphrase...', 'long enough');
        await act(async () => {
          input('Confirm passphrase...').dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
        });
        expect(button('Creating...')!.disabled).toBe(true);
        await eventually(() => expect(onIdentityReady).toHaveBeenCalledTimes(1));

        const identity = onIdentityReady.mock.calls[0]![0];
        expect(identity.username).toBe('grace');
        expect(identity.privateKeyBytes).toBeInstanceOf(Uint8Array);
        expect(clicked).toEqual([{ download: 'vostral-identity-grace.json', href: 'blob:identity' }]);
        expect(blobs[0]!.type).toBe('application/json');
        const fileText = await blobs[0]!.text();
        const file = JSON.parse(fileText) as IdentityFile;
        expect(fileText).toBe(JSON.stringify(file, null, 2));
        expect(file).toMatchObject({ version: 1, publicKey: identity.publicKey, username: 'grace' });
        // On success the screen stays busy: the gate replaces it.
        expect(button('Creating...')).not.toBeNull();
      } finally {
        createObjectURL.mockRestore();
        anchorClick.mockRestore();
      }
    });
  });
});
