// A stand-in desktop host for the identity tests: an in-memory credential entry and metadata
// file, the two key slots, a record of every command, and ways to make a command fail or wait.
//
// The host bridge decides once, when it loads, whether it runs inside the desktop program, so
// test files import this module before anything that imports the bridge.
import { act } from 'react';
import type { HostCommandName } from '../host/hostCommands';
import { bytesToBase64 } from '../identity/base64';

export interface HostCall {
  command: string;
  args: Record<string, unknown>;
}

export class FakeIdentityHost {
  /** Password of the credential entry "identity"; null when there is none. */
  entry: string | null = null;
  /** Text of identity-meta.json; null when the file is missing. */
  meta: string | null = null;
  signingKey: string | null = null;
  encryptionKey: string | null = null;
  calls: HostCall[] = [];
  /** Command name -> the text it rejects with. */
  failures = new Map<HostCommandName, string>();
  private holds = new Map<HostCommandName, Promise<void>[]>();

  reset(): void {
    this.entry = null;
    this.meta = null;
    this.signingKey = null;
    this.encryptionKey = null;
    this.calls = [];
    this.failures.clear();
    this.holds.clear();
  }

  commands(): string[] {
    return this.calls.map((call) => call.command);
  }

  /** The next call of the command waits until `release` is called. */
  hold(command: HostCommandName): { release(): void } {
    let release!: () => void;
    const gate = new Promise<void>((resolve) => {
      release = resolve;
    });
    const queue = this.holds.get(command) ?? [];
    queue.push(gate);
    this.holds.set(command, queue);
    return { release };
  }

  readonly invoke = async (command: HostCommandName, args: Record<string, unknown> = {}): Promise<unknown> => {
    this.calls.push({ command, args });
    const gate = this.holds.get(command)?.shift();
    if (gate) await gate;
    const failure = this.failures.get(command);
    if (failure !== undefined) throw failure;
    switch (command) {
      case 'keychain_get':
        return this.entry;
      case 'keychain_set':
        this.entry = args.password as string;
        return null;
      case 'identity_meta_get':
        return this.meta;
      case 'identity_meta_set':
        this.meta = args.meta as string;
        return null;
      case 'load_signing_key':
        this.signingKey = args.pkcs8B64 as string;
        return null;
      case 'load_encryption_key':
        this.encryptionKey = args.rawB64 as string;
        return null;
      default:
        throw `unknown command ${command}`;
    }
  };
}

export const host = new FakeIdentityHost();

window.__VOSTRAL__ = { invoke: host.invoke, windowLabel: 'main' };

// The bridge loads its command module on the first command; loading it here keeps that first
// command from taking longer than the few turns `settle` waits.
await import('../host/hostCore');

// The saved identity the tests start from: its two secrets, the credential entry that holds them
// and the metadata file beside it.

export const SIGNING = Uint8Array.from({ length: 48 }, (_, i) => i + 1);
export const ENCRYPTION = Uint8Array.from({ length: 32 }, (_, i) => 200 - i);
export const SIGNING_B64 = bytesToBase64(SIGNING);
export const ENCRYPTION_B64 = bytesToBase64(ENCRYPTION);
export const SERVER_A = { id: 'a', name: 'Alpha', url: 'https://a.example' };

/** Password text of the credential entry; a field set to undefined is left out. */
export function secretOf(overrides: Record<string, unknown> = {}): string {
  return JSON.stringify({
    privateKeyB64: SIGNING_B64,
    publicKey: 'pk-1',
    encryptionPublicKey: 'enc-pub',
    encryptionPrivateKeyB64: ENCRYPTION_B64,
    sessionTokens: { 'https://a.example': 'tok-a' },
    ...overrides,
  });
}

/** Text of identity-meta.json. */
export function metaOf(overrides: Record<string, unknown> = {}): string {
  return JSON.stringify({ username: 'alice', pfp: null, servers: [SERVER_A], favGifs: [], ...overrides });
}

/** The credential entry as the host holds it now. */
export function entry(): Record<string, unknown> {
  return JSON.parse(host.entry!) as Record<string, unknown>;
}

/** Lets pending promise chains (host commands, the credential queue) run to their end. */
export async function settle(rounds = 10): Promise<void> {
  for (let i = 0; i < rounds; i++) await new Promise((resolve) => setTimeout(resolve, 0));
}

/** Types into a controlled input the way the browser reports it to React. */
export function typeInto(input: HTMLInputElement, value: string): void {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  setter.call(input, value);
  input.dispatchEvent(new Event('input', { bubbles: true }));
}

/** Hands files to a file input as if the user had picked them (none: the picker was cancelled). */
export function pickFiles(input: HTMLInputElement, files: File[]): void {
  Object.defineProperty(input, 'files', { value: files, configurable: true });
  input.dispatchEvent(new Event('change', { bubbles: true }));
}

export function buttonLabelled(root: ParentNode, label: string): HTMLButtonElement | null {
  return [...root.querySelectorAll('button')].find((button) => button.textContent === label) ?? null;
}

export function inputWithPlaceholder(root: ParentNode, placeholder: string): HTMLInputElement | null {
  return root.querySelector<HTMLInputElement>(`input[placeholder="${placeholder}"]`);
}

/**
 * Waits, letting React apply each update inside act(), until the check passes; for work that
 * takes real time, such as the passphrase key derivation.
 */
export async function eventually(check: () => void, timeoutMs = 5000): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 10));
    });
    try {
      check();
      return;
    } catch (failure) {
      if (Date.now() > deadline) throw failure;
    }
  }
}
