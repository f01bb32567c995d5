// The name under which the user is listed in a voice room: the nickname on that server, else
// the identity's user name.
import type { ServerMember } from '../../foundation/model';

export function roomIdentityOf(
  publicKey: string,
  username: string,
  members: readonly ServerMember[] | undefined,
): string {
  const nickname = members?.find((member) => member.publicKey === publicKey)?.nickname;
  return nickname ? nickname : username;
}

/** The member a room identity stands for: the first whose nickname, else user name, matches. */
export function memberOfRoomIdentity(
  identity: string,
  members: readonly ServerMember[] | undefined,
): ServerMember | undefined {
  return members?.find((member) => (member.nickname || member.username) === identity);
}

/**
 * Under which key a participant's settings (this device's volume) are kept: the public key of the
 * one member who goes by the room identity. A room knows its participants by name only, so a name
 * that several members share (or that no member has) is kept under the name itself: the session,
 * the participant menu and the channel column all read and write the same entry.
 */
export function volumeKeyOf(identity: string, members: readonly ServerMember[] | undefined): string {
  let key: string | null = null;
  for (const member of members ?? []) {
    if ((member.nickname || member.username) !== identity || !member.publicKey) continue;
    if (key !== null) return identity;
    key = member.publicKey;
  }
  return key ?? identity;
}
