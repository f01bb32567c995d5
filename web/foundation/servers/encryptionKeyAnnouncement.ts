// Servers joined before the identity had an encryption key, or on another device, may hold an
// old one; the first time a server is opened in this page it is told the current key.
import { authedFetch } from '../session/apiClient';

/** Server URL -> the key it was told since the page loaded. */
const announcedKeys = new Map<string, string>();

/** Sends the key unless this server was already told it; failures are ignored (the next opening tries again). */
export async function announceEncryptionKey(serverUrl: string, encryptionPublicKey: string): Promise<void> {
  if (!encryptionPublicKey || announcedKeys.get(serverUrl) === encryptionPublicKey) return;
  try {
    const response = await authedFetch(serverUrl, '/profile', {
      method: 'PATCH',
      body: JSON.stringify({ encryptionPublicKey }),
    });
    if (response.ok) announcedKeys.set(serverUrl, encryptionPublicKey);
  } catch {
    // Nothing to show: the announcement is repeated on a later opening.
  }
}

/** Tells the server the key even when it was told already (its copy was changed since). */
export function announceEncryptionKeyAgain(serverUrl: string, encryptionPublicKey: string): Promise<void> {
  announcedKeys.delete(serverUrl);
  return announceEncryptionKey(serverUrl, encryptionPublicKey);
}

export function forgetAnnouncedKeysForTests(): void {
  announcedKeys.clear();
}
