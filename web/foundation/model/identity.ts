// The user's identity as the views see it.

import type { GifItem } from './messages';
import type { ServerEntry } from './servers';

export interface Identity {
  /** URL-safe Base64 (no padding) of the raw Ed25519 public key; the user's id everywhere. */
  publicKey: string;
  username: string;
  /** Profile picture as a data URL. */
  pfp?: string | null;
  /** PKCS#8 Ed25519 private key; only present until handed to the host. */
  privateKeyBytes?: Uint8Array;
  /** Standard Base64 of the X25519 public key; "" while the identity has none. */
  encryptionPublicKey: string;
  /** X25519 secret key; only present until handed to the host. */
  encryptionPrivateKeyBytes?: Uint8Array;
  /** Saved servers in rail order. */
  servers: ServerEntry[];
  /** Bearer session token per server URL. */
  sessionTokens: Record<string, string>;
  /** Favourite GIFs, newest first, unique by id. */
  favGifs: GifItem[];
  /** Caret colour in message inputs; absent means the default. */
  caretColor?: string;
}
