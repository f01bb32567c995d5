import { describe, expect, it } from 'vitest';
import type { ServerMember } from '../../foundation/model';
import { memberOfRoomIdentity, roomIdentityOf, volumeKeyOf } from './roomIdentity';

const member = (publicKey: string, username: string, nickname: string | null = null) =>
  ({ publicKey, username, nickname }) as ServerMember;
const MEMBERS = [member('k-ann', 'ann', 'Annie'), member('k-bob', 'bob'), member('k-bob2', 'bob')];

describe('room identities', () => {
  it.each([
    ['k-ann', 'ann', 'Annie'],
    ['k-bob', 'bob', 'bob'],
    ['k-new', 'newcomer', 'newcomer'],
  ])('%s joins as %s → %s', (key, username, identity) => {
    expect(roomIdentityOf(key, username, MEMBERS)).toBe(identity);
  });

  it.each([
    ['Annie', 'k-ann'],
    ['ann', 'ann'],
    // Two members go by "bob": the room cannot tell which one is there.
    ['bob', 'bob'],
    ['ghost', 'ghost'],
  ])('%s is kept under %s', (identity, key) => {
    expect(volumeKeyOf(identity, MEMBERS)).toBe(key);
    expect(memberOfRoomIdentity(identity, undefined)).toBeUndefined();
  });
});
