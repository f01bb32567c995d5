import { describe, expect, it } from 'vitest';
import {
  divergentFields,
  MAX_RESTORES_PER_SERVER,
  OwnProfileGuard,
  REPLACED_VALUE_GRACE_MS,
  reportedProfileOf,
  samePicture,
  type OwnProfile,
  type ReportedProfile,
} from './ownProfileGuard';

const PIC = 'data:image/png;base64,iVBORw0KGgo=';
const OTHER_PIC = 'data:image/png;base64,R0lGODlh';
const KEY = 'x25519-key-of-the-identity=';
const mine: OwnProfile = { username: 'Robin', pfp: PIC, encryptionPublicKey: KEY };

describe('reportedProfileOf', () => {
  it.each<[string, unknown, ReportedProfile]>([
    ['a "/users" answer', { username: 'Robin', nickname: 'R', pfp: PIC, role: 'member', status: 'online' }, { username: 'Robin', pfp: PIC }],
    ['an answer with the encryption key', { username: 'Robin', pfp: null, encryptionPublicKey: KEY }, { username: 'Robin', pfp: null, encryptionPublicKey: KEY }],
    ['a member row with avatarUrl', { publicKey: 'K', username: 'Robin', avatarUrl: PIC }, { username: 'Robin', pfp: PIC }],
    ['a member row with an empty pfp and an avatarUrl', { username: 'Robin', pfp: '', avatarUrl: PIC }, { username: 'Robin', pfp: PIC }],
    ['a member row with a null pfp and no avatarUrl', { username: 'Robin', pfp: null }, { username: 'Robin', pfp: null }],
    ['a contract "PROFILE_UPDATED"', { type: 'PROFILE_UPDATED', publicKey: 'K', nickname: 'R' }, {}],
    ['an event naming another name and key', { type: 'PROFILE_UPDATED', username: 'Mallory', encryptionPublicKey: 'EVIL' }, { username: 'Mallory', encryptionPublicKey: 'EVIL' }],
    ['a null or empty encryption key, which says nothing', { encryptionPublicKey: null, username: 1 }, {}],
    ['an empty encryption key', { encryptionPublicKey: '' }, {}],
    ['fields of the wrong kind', { username: 7, pfp: 3, encryptionPublicKey: false }, {}],
    ['no object', ['Robin'], {}],
    ['null', null, {}],
  ])('%s', (_name, value, expected) => {
    expect(reportedProfileOf(value)).toEqual(expected);
  });
});

describe('samePicture', () => {
  it.each<[string, string | null | undefined, string | null | undefined, boolean]>([
    ['the same data URL', PIC, PIC, true],
    ['two different pictures', PIC, OTHER_PIC, false],
    ['no picture as null and as ""', null, '', true],
    ['no picture as absent and as null', undefined, null, true],
    ['a picture and none', PIC, null, false],
    ['none and a picture', '', PIC, false],
    ['a media type in capitals', PIC, 'data:IMAGE/PNG;base64,iVBORw0KGgo=', true],
    ['line breaks in the payload', PIC, 'data:image/png;base64,iVBO\nRw0K Ggo=', true],
    ['blanks around the text', PIC, ` ${PIC} `, true],
    ['another case in the payload', PIC, 'data:image/png;base64,ivborw0kggo=', false],
    ['the same upload address', '/uploads/media/a.png', '/uploads/media/a.png', true],
    ['two upload addresses', '/uploads/media/a.png', '/uploads/media/b.png', false],
  ])('%s -> %s', (_name, a, b, expected) => {
    expect(samePicture(a, b)).toBe(expected);
    expect(samePicture(b, a)).toBe(expected);
  });
});

describe('divergentFields', () => {
  it.each<[string, OwnProfile, ReportedProfile, string[]]>([
    ['all three as set', mine, { username: 'Robin', pfp: PIC, encryptionPublicKey: KEY }, []],
    ['another name', mine, { username: 'Mallory', pfp: PIC }, ['username']],
    ['the name with blanks around it', mine, { username: ' Robin ' }, []],
    ['the name in other letter case', mine, { username: 'robin' }, ['username']],
    ['another picture', mine, { username: 'Robin', pfp: OTHER_PIC }, ['pfp']],
    ['the picture removed', mine, { pfp: null }, ['pfp']],
    ['a picture where the user has none', { ...mine, pfp: null }, { pfp: OTHER_PIC }, ['pfp']],
    ['no picture on either side', { ...mine, pfp: null }, { pfp: '' }, []],
    ['another encryption key', mine, { encryptionPublicKey: 'EVIL' }, ['encryptionPublicKey']],
    ['every field', mine, { username: 'M', pfp: OTHER_PIC, encryptionPublicKey: 'EVIL' }, ['username', 'pfp', 'encryptionPublicKey']],
    ['a report without fields', mine, {}, []],
    ['a key while the identity has none yet', { ...mine, encryptionPublicKey: '' }, { encryptionPublicKey: 'ANY' }, []],
  ])('%s -> %j', (_name, expected, reported, fields) => {
    expect(divergentFields(expected, reported)).toEqual(fields);
  });

  it('takes values still counted as own for the client', () => {
    expect(divergentFields(mine, { username: 'Old name', pfp: null }, { username: ['Old name'], pfp: [null] })).toEqual([]);
    expect(divergentFields(mine, { username: 'Mallory' }, { username: ['Old name'] })).toEqual(['username']);
  });
});

describe('OwnProfileGuard', () => {
  const A = 'https://a.example';
  const B = 'https://b.example';
  const T0 = 1_000_000;

  function guardFor(profile: OwnProfile = mine): OwnProfileGuard {
    const guard = new OwnProfileGuard();
    guard.setExpected(profile, T0);
    return guard;
  }

  it('says nothing before it knows the profile, nor about a matching report', () => {
    expect(new OwnProfileGuard().inspect(A, { username: 'Mallory' }, T0)).toBeNull();
    expect(guardFor().inspect(A, { username: 'Robin', pfp: PIC, encryptionPublicKey: KEY }, T0)).toBeNull();
  });

  it('restores once per wrong value and server, and warns every time', () => {
    const guard = guardFor();
    const renamed = { username: 'Mallory', encryptionPublicKey: 'EVIL' };
    const steps: Array<[string, ReportedProfile, unknown]> = [
      [A, renamed, { fields: ['username', 'encryptionPublicKey'], restore: true }],
      [A, renamed, { fields: ['username', 'encryptionPublicKey'], restore: false }],
      [A, { username: 'Mallory' }, { fields: ['username'], restore: false }],
      [A, { username: 'Robin', pfp: PIC }, null],
      [B, renamed, { fields: ['username', 'encryptionPublicKey'], restore: true }],
      [A, { pfp: OTHER_PIC }, { fields: ['pfp'], restore: true }],
      [A, { username: 'Mallory', pfp: OTHER_PIC }, { fields: ['username', 'pfp'], restore: false }],
    ];
    for (const [server, reported, verdict] of steps) expect(guard.inspect(server, reported, T0)).toEqual(verdict);
  });

  it('stops correcting a server that keeps showing new wrong values, and keeps warning', () => {
    const guard = guardFor();
    const restores = Array.from({ length: MAX_RESTORES_PER_SERVER + 3 }, (_, n) =>
      guard.inspect(A, { username: `Mallory ${n}` }, T0)?.restore,
    );
    expect(restores).toEqual([
      ...Array.from({ length: MAX_RESTORES_PER_SERVER }, () => true),
      false,
      false,
      false,
    ]);
    expect(guard.inspect(B, { username: 'Mallory' }, T0)?.restore).toBe(true);
  });

  it('takes the values the client replaced a moment ago for its own, and only for a while', () => {
    const guard = guardFor();
    guard.setExpected({ ...mine, username: 'Robin Hood', pfp: OTHER_PIC }, T0 + 1_000);
    const stale = { username: 'Robin', pfp: PIC };
    expect(guard.inspect(A, stale, T0 + 1_000 + REPLACED_VALUE_GRACE_MS)).toBeNull();
    expect(guard.inspect(A, { username: 'Robin Hood', pfp: OTHER_PIC }, T0 + 5_000)).toBeNull();
    expect(guard.inspect(A, stale, T0 + 1_001 + REPLACED_VALUE_GRACE_MS)).toEqual({
      fields: ['username', 'pfp'],
      restore: true,
    });
  });

  it('compares with the newest profile', () => {
    const guard = guardFor();
    guard.setExpected({ ...mine, encryptionPublicKey: 'NEWKEY' }, T0);
    expect(guard.inspect(A, { encryptionPublicKey: 'NEWKEY' }, T0)).toBeNull();
    expect(guard.inspect(A, { encryptionPublicKey: 'EVIL' }, T0)).toEqual({ fields: ['encryptionPublicKey'], restore: true });
  });
});
