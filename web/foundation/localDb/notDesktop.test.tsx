// Outside the desktop program there is no database: nothing is stored, reads are empty, and the
// flusher stays idle, while a message is still posted and shown.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { isDesktopHost } from '../host/hostBridge';
import { resetApiClientForTests } from '../session/apiClient';
import { installClient, jsonResponse, stubFetch } from '../testing/sessionTestKit';
import { useAppStore } from '../store/appStore';
import { channelKey, type ChatMessage, type Identity } from '../model';
import { useTestRoot } from '../testing/testRoot';
import {
  deleteOutboxEntry,
  enqueueOutbox,
  ensureLocalDbSchema,
  getCachedMessages,
  listOutbox,
  patchCachedMessage,
  recordOutboxFailure,
  replaceCachedMessageId,
  upsertCachedMessages,
} from './localDb';
import { flushOutbox } from './outbox';
import { OutboxFlusher } from './OutboxFlusher';
import { sendChannelMessage } from './sendChannelMessage';

const SERVER = 'https://chat.example.com';
const identity: Identity = {
  publicKey: 'PUBKEY',
  username: 'me',
  encryptionPublicKey: '',
  servers: [{ id: '1', name: 'One', url: SERVER }],
  sessionTokens: {},
  favGifs: [],
  privateKeyBytes: undefined,
};
const message: ChatMessage = { id: 1, content: 'x', roomId: 'c', senderId: 'a', senderName: 'A', timestamp: 't' };

describe('outside the desktop host', () => {
  const view = useTestRoot();

  beforeEach(() => {
    resetApiClientForTests();
    installClient({ [SERVER]: 'tok' });
    useAppStore.setState({ messageCache: {} });
  });

  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it('every operation does nothing and reads answer empty lists', async () => {
    expect(isDesktopHost).toBe(false);
    const entry = {
      localId: '1',
      serverUrl: SERVER,
      channelId: 'c',
      actionType: 'send_message' as const,
      payload: { roomId: 'c', content: 'x', timestamp: 't', tempId: 1, replyToId: null },
      attemptCount: 0,
      lastError: null,
      createdAt: 't',
    };
    await ensureLocalDbSchema('k');
    await upsertCachedMessages('k', SERVER, 'c', [message]);
    await replaceCachedMessageId('k', SERVER, 'c', 1, message);
    await patchCachedMessage('k', SERVER, 'c', 1, { status: 'failed' });
    await enqueueOutbox('k', entry);
    await recordOutboxFailure('k', '1', 'HTTP 500');
    await deleteOutboxEntry('k', '1');
    expect(await getCachedMessages('k', SERVER, 'c')).toEqual([]);
    expect(await listOutbox('k', SERVER)).toEqual([]);
  });

  it('the flusher does not run', () => {
    const requests = stubFetch(() => jsonResponse([]));
    view.render(<OutboxFlusher identity={identity} />);
    window.dispatchEvent(new Event('focus'));
    expect(requests).toEqual([]);
    return expect(flushOutbox(identity, SERVER)).resolves.toBeUndefined();
  });

  it('a message is still posted and its copy replaced', async () => {
    const warn = vi.spyOn(console, 'warn');
    const confirmed: ChatMessage = { ...message, id: 55, content: 'hi', senderId: 'PUBKEY', roomId: 'c' };
    stubFetch(() => jsonResponse(confirmed));
    // With no host the page signs with its own key.
    const pair = (await crypto.subtle.generateKey({ name: 'Ed25519' }, true, ['sign', 'verify'])) as CryptoKeyPair;
    const privateKeyBytes = new Uint8Array(await crypto.subtle.exportKey('pkcs8', pair.privateKey));
    await sendChannelMessage({ ...identity, privateKeyBytes }, SERVER, 'c', 'hi');
    expect(useAppStore.getState().messageCache[channelKey(SERVER, 'c')]!.messages).toEqual([confirmed]);
    expect(warn).not.toHaveBeenCalled();
  });
});
