// On the desktop the page drops its key copies once the host holds them; the credential entry
// "identity" still keeps them, and exporting an identity file reads them back from there.
import { loadKeysFromKeychain } from './identityStorage';

export interface StoredKeys {
  /** PKCS#8 Ed25519 signing key. */
  signing?: Uint8Array;
  /** 32-byte X25519 secret. */
  encryption?: Uint8Array;
}

/**
 * The private keys held in the credential entry "identity". A key that is absent or unreadable is
 * left out, so the caller sees it as missing; a rejection of the host command passes on unchanged.
 * The read waits its turn behind any write of the entry, so it sees the newest keys.
 */
export function loadKeysFromCredentialStore(): Promise<StoredKeys> {
  return loadKeysFromKeychain();
}
