// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import type { ServerMember } from '../../foundation/model';
import { testMember } from '../../foundation/testing/testMember';
import {
  liveIdentities,
  matchParticipantMember,
  orderParticipants,
  participantSilence,
  volumeLabel,
} from './voiceParticipants';

function member(publicKey: string, username: string, nickname: string | null = null, extra: Partial<ServerMember> = {}): ServerMember {
  return testMember(publicKey, username, { nickname, ...extra });
}

describe('participant order', () => {
  it.each([
    { names: ['bob', 'Alice', 'carol'], live: ['carol'], expected: ['carol', 'Alice', 'bob'] },
    { names: ['bob', 'Alice', 'carol'], live: [], expected: ['Alice', 'bob', 'carol'] },
    { names: ['dave', 'Émile', 'eve', 'Bob'], live: ['eve', 'Bob'], expected: ['Bob', 'eve', 'dave', 'Émile'] },
    { names: ['zoe', 'anna'], live: ['nobody'], expected: ['anna', 'zoe'] },
  ])('$names with $live live', ({ names, live, expected }) => {
    expect(orderParticipants(names, new Set(live))).toEqual(expected);
  });
});

describe('the live set', () => {
  it.each([
    { name: 'elsewhere nobody is live', connectedHere: false, shares: ['carol'], sharing: true, expected: [] },
    { name: 'in the room: the remote shares', connectedHere: true, shares: ['carol', 'dan'], sharing: false, expected: ['carol', 'dan'] },
    { name: 'in the room while sharing: the user too', connectedHere: true, shares: ['carol'], sharing: true, expected: ['carol', 'Me'] },
  ])('$name', ({ connectedHere, shares, sharing, expected }) => {
    const live = liveIdentities({ connectedHere, remoteShareIdentities: shares, sharingScreen: sharing, myIdentity: 'Me' });
    expect([...live]).toEqual(expected);
  });
});

describe('volume labels', () => {
  it.each([
    { volume: 0, isSelf: false, expected: { text: 'muted', silenced: true } },
    { volume: 1.5, isSelf: false, expected: { text: '150%', silenced: false } },
    { volume: 1, isSelf: false, expected: null },
    { volume: 0.333, isSelf: false, expected: { text: '33%', silenced: false } },
    { volume: 0.005, isSelf: false, expected: { text: '1%', silenced: false } },
    { volume: 5, isSelf: false, expected: { text: '500%', silenced: false } },
    { volume: 0, isSelf: true, expected: null },
    { volume: 2, isSelf: true, expected: null },
  ])('volume $volume (own row: $isSelf)', ({ volume, isSelf, expected }) => {
    expect(volumeLabel(volume, isSelf)).toEqual(expected);
  });
});

describe('a participant tied to a member', () => {
  const ann = member('K-ann', 'ann');
  const bo = member('K-bo', 'bob', 'Bo');
  const otherAnn = member('K-ann2', 'annie', 'ann');
  const plainBob = member('K-bob', 'bob');

  it.each([
    { name: 'by user name', identity: 'ann', members: [ann, bo], expected: 'K-ann' },
    { name: 'by nickname', identity: 'Bo', members: [ann, bo], expected: 'K-bo' },
    { name: 'not by a user name hidden behind a nickname', identity: 'bob', members: [ann, bo], expected: null },
    { name: 'a nickname equal to a user name could be either', identity: 'ann', members: [ann, bo, otherAnn], expected: null },
    { name: 'two members of the same name could be either', identity: 'bob', members: [plainBob, member('K-bob2', 'bob')], expected: null },
    { name: 'nobody of that name', identity: 'zed', members: [ann, bo], expected: null },
    { name: 'case counts', identity: 'Ann', members: [ann], expected: null },
  ])('$name', ({ identity, members, expected }) => {
    expect(matchParticipantMember(identity, members)?.publicKey ?? null).toBe(expected);
  });
});

describe('participant silence marks', () => {
  const lists = { muted: ['quiet'], deafened: ['deaf'] };
  it.each([
    { identity: 'free', member: {}, expected: { microphone: null, hearing: null } },
    { identity: 'quiet', member: {}, expected: { microphone: 'self', hearing: null } },
    { identity: 'deaf', member: {}, expected: { microphone: null, hearing: 'self' } },
    { identity: 'quiet', member: { serverMuted: true }, expected: { microphone: 'server', hearing: null } },
    { identity: 'free', member: { serverDeafened: true }, expected: { microphone: 'server', hearing: 'server' } },
    { identity: 'deaf', member: { serverMuted: true }, expected: { microphone: 'server', hearing: 'self' } },
    { identity: 'free', member: null, expected: { microphone: null, hearing: null } },
  ])('$identity with $member', ({ identity, member: flags, expected }) => {
    const record = flags === null ? null : { serverMuted: false, serverDeafened: false, ...flags };
    expect(participantSilence(identity, lists, record)).toEqual(expected);
  });
});
