import { describe, expect, it } from 'vitest';
import type { ServerEntry } from '../../foundation/model';
import { exportPassphraseRefusal, identityFileName, loadBlockedUsers, shortPublicKey } from './settingsRules';

describe('exportPassphraseRefusal', () => {
  it.each([
    ['abc', 'abc', 'Passphrase must be at least 4 characters'],
    ['abcd', 'abce', 'Passphrases do not match'],
    ['abc', 'abd', 'Passphrases do not match'],
    ['abcd', 'abcd', null],
    ['a long passphrase', 'a long passphrase', null],
  ])('%s / %s', (passphrase, confirmation, refusal) => {
    expect(exportPassphraseRefusal(passphrase, confirmation)).toBe(refusal);
  });
});

describe('texts', () => {
  it('names the identity file after the user and shortens the key to 16 characters', () => {
    expect(identityFileName('Ana')).toBe('vostral-identity-Ana.json');
    expect(shortPublicKey('abcdefghijklmnopqrstuvwxyz')).toBe('abcdefghijklmnop…');
  });
});

describe('loadBlockedUsers', () => {
  const servers: ServerEntry[] = [
    { id: '1', name: 'One', url: 'http://one' },
    { id: '2', name: 'Waiting', url: 'http://waiting', pending: true },
    { id: '3', name: 'Down', url: 'http://down' },
    { id: '4', name: 'Two', url: 'http://two' },
  ];

  it('lists each server in saved order, the same user once per server, and skips pending and failing servers', async () => {
    const asked: string[] = [];
    const entries = await loadBlockedUsers(servers, async (url) => {
      asked.push(url);
      if (url === 'http://down') throw new Error('offline');
      if (url === 'http://one') return [{ publicKey: 'kA', username: 'Al', pfp: 'data:image/png;base64,AA' }];
      return [{ publicKey: 'kA', username: 'Al' }, { publicKey: 'kB', username: 'Bo', pfp: null }];
    });
    expect(asked).toEqual(['http://one', 'http://down', 'http://two']);
    expect(entries.map((e) => [e.serverName, e.publicKey, e.pfp])).toEqual([
      ['One', 'kA', 'data:image/png;base64,AA'],
      ['Two', 'kA', null],
      ['Two', 'kB', null],
    ]);
  });
});
