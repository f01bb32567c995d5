import { beforeEach, describe, expect, it, vi } from 'vitest';
import { authedFetch } from '../session/apiClient';
import {
  announceEncryptionKey,
  announceEncryptionKeyAgain,
  forgetAnnouncedKeysForTests,
} from './encryptionKeyAnnouncement';

vi.mock('../session/apiClient', () => ({ authedFetch: vi.fn() }));

describe('announceEncryptionKey', () => {
  beforeEach(() => {
    forgetAnnouncedKeysForTests();
    vi.mocked(authedFetch).mockReset();
  });

  it('patches the profile once per server and key', async () => {
    vi.mocked(authedFetch).mockResolvedValue(new Response('{}', { status: 200 }));
    await announceEncryptionKey('https://a.example', 'KEY1');
    expect(authedFetch).toHaveBeenCalledWith('https://a.example', '/profile', {
      method: 'PATCH',
      body: JSON.stringify({ encryptionPublicKey: 'KEY1' }),
    });
    await announceEncryptionKey('https://a.example', 'KEY1');
    expect(authedFetch).toHaveBeenCalledTimes(1);
    await announceEncryptionKey('https://b.example', 'KEY1');
    await announceEncryptionKey('https://a.example', 'KEY2');
    expect(authedFetch).toHaveBeenCalledTimes(3);
  });

  it('sends nothing without a key', async () => {
    await announceEncryptionKey('https://a.example', '');
    expect(authedFetch).not.toHaveBeenCalled();
  });

  it('tries again after a refusal or a failure, silently', async () => {
    vi.mocked(authedFetch)
      .mockResolvedValueOnce(new Response('{}', { status: 500 }))
      .mockRejectedValueOnce(new Error('offline'))
      .mockResolvedValue(new Response('{}', { status: 200 }));
    await announceEncryptionKey('https://a.example', 'KEY1');
    await expect(announceEncryptionKey('https://a.example', 'KEY1')).resolves.toBeUndefined();
    await announceEncryptionKey('https://a.example', 'KEY1');
    await announceEncryptionKey('https://a.example', 'KEY1');
    expect(authedFetch).toHaveBeenCalledTimes(3);
  });

  it('tells a server the key again when asked to, even after it took it', async () => {
    vi.mocked(authedFetch).mockResolvedValue(new Response('{}', { status: 200 }));
    await announceEncryptionKey('https://a.example', 'KEY1');
    await announceEncryptionKeyAgain('https://a.example', 'KEY1');
    expect(authedFetch).toHaveBeenCalledTimes(2);
    expect(vi.mocked(authedFetch).mock.calls[1]).toEqual([
      'https://a.example',
      '/profile',
      { method: 'PATCH', body: JSON.stringify({ encryptionPublicKey: 'KEY1' }) },
    ]);
    // It counts as told again: the next opening sends nothing.
    await announceEncryptionKey('https://a.example', 'KEY1');
    expect(authedFetch).toHaveBeenCalledTimes(2);
  });
});
