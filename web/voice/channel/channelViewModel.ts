// The voice channel view's rules as plain functions: each participant's marks, the share tiles
// and whether the focused share still exists.
import type { ServerMember } from '../../foundation/model';
import { memberOfRoomIdentity } from '../session/roomIdentity';
import { LOCAL_SHARE } from '../session/voiceRoomState';

export interface ParticipantBadge {
  /** Drawn with a mark at all. */
  shown: boolean;
  /** A struck-out speaker; otherwise a struck-out microphone. */
  deafened: boolean;
  /** Imposed by the server (a red mark); otherwise the person's own (grey). */
  imposed: boolean;
}

export function participantBadge(
  identity: string,
  members: readonly ServerMember[] | undefined,
  muteState: { muted: readonly string[]; deafened: readonly string[] } | undefined,
): ParticipantBadge {
  const member = memberOfRoomIdentity(identity, members);
  const serverMuted = member?.serverMuted === true;
  const serverDeafened = member?.serverDeafened === true;
  const muted = muteState?.muted.includes(identity) ?? false;
  const deafened = muteState?.deafened.includes(identity) ?? false;
  const shownDeafened = deafened || serverDeafened;
  const shownMuted = muted || serverMuted || serverDeafened;
  return { shown: shownMuted || shownDeafened, deafened: shownDeafened, imposed: serverMuted || serverDeafened };
}

export interface ShareTile {
  identity: string;
  stream: MediaStream;
  label: string;
  isOwn: boolean;
}

/** The own share first (while sharing), then the others' in the order they came. */
export function shareTiles(local: MediaStream | null, remote: ReadonlyMap<string, MediaStream>): ShareTile[] {
  const tiles: ShareTile[] = [];
  if (local) tiles.push({ identity: LOCAL_SHARE, stream: local, label: 'You (sharing)', isOwn: true });
  for (const [identity, stream] of remote) tiles.push({ identity, stream, label: identity, isOwn: false });
  return tiles;
}

/** The stream shown large, or null when the focus names no current share. */
export function focusedStream(
  focus: string | null,
  local: MediaStream | null,
  remote: ReadonlyMap<string, MediaStream>,
): MediaStream | null {
  if (focus === null) return null;
  if (focus === LOCAL_SHARE) return local;
  return remote.get(focus) ?? null;
}
