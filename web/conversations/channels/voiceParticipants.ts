// Who is in a voice channel and how each participant's row reads. Participants are known only by
// their room identity: the name they joined under (their nickname on the server, else their user
// name). Names are not unique, so a participant is tied to a member only when exactly one member
// goes by that name; moderation must never reach the wrong person.

import type { VoiceMuteState } from '../../foundation/model';
import type { ServerMember } from '../../foundation/model';

/** The name a member joins voice rooms under. */
export function roomIdentityOf(member: Pick<ServerMember, 'nickname' | 'username'>): string {
  return member.nickname || member.username;
}

/** The one member who goes by the participant's name; null when none or several do. */
export function matchParticipantMember(identity: string, members: readonly ServerMember[]): ServerMember | null {
  let found: ServerMember | null = null;
  for (const member of members) {
    if (roomIdentityOf(member) !== identity) continue;
    if (found !== null) return null;
    found = member;
  }
  return found;
}

export interface LiveSetInput {
  /** The user is connected to this very channel. */
  connectedHere: boolean;
  /** Identities of the other participants' screen shares. */
  remoteShareIdentities: Iterable<string>;
  sharingScreen: boolean;
  /** The user's own room identity on this server. */
  myIdentity: string;
}

/** The participants whose screen the user could watch; only known inside the user's own room. */
export function liveIdentities({ connectedHere, remoteShareIdentities, sharingScreen, myIdentity }: LiveSetInput): Set<string> {
  if (!connectedHere) return new Set();
  const live = new Set(remoteShareIdentities);
  if (sharingScreen) live.add(myIdentity);
  return live;
}

const byBaseLetters = (a: string, b: string) => a.localeCompare(b, undefined, { sensitivity: 'base' });

/** Live participants first, then the others; each part by name, ignoring case and accents. */
export function orderParticipants(identities: readonly string[], live: ReadonlySet<string>): string[] {
  const sharing = identities.filter((identity) => live.has(identity)).sort(byBaseLetters);
  const others = identities.filter((identity) => !live.has(identity)).sort(byBaseLetters);
  return [...sharing, ...others];
}

export interface VolumeLabel {
  text: string;
  /** Drawn in red: the user silenced this participant. */
  silenced: boolean;
}

/** The local volume shown at a row's end; nothing at the default volume or on the user's own row. */
export function volumeLabel(volume: number, isSelf: boolean): VolumeLabel | null {
  if (isSelf || volume === 1) return null;
  if (volume === 0) return { text: 'muted', silenced: true };
  return { text: `${Math.round(volume * 100)}%`, silenced: false };
}

/** Who silenced a participant's microphone or hearing: the server, the participant, or no one. */
export type Silencer = 'server' | 'self' | null;

export interface ParticipantSilence {
  microphone: Silencer;
  hearing: Silencer;
}

export function participantSilence(
  identity: string,
  muteState: VoiceMuteState | undefined,
  member: Pick<ServerMember, 'serverMuted' | 'serverDeafened'> | null,
): ParticipantSilence {
  const serverMuted = member?.serverMuted === true;
  const serverDeafened = member?.serverDeafened === true;
  const selfMuted = muteState?.muted.includes(identity) === true;
  const selfDeafened = muteState?.deafened.includes(identity) === true;
  return {
    microphone: serverMuted || serverDeafened ? 'server' : selfMuted ? 'self' : null,
    hearing: serverDeafened ? 'server' : selfDeafened ? 'self' : null,
  };
}
