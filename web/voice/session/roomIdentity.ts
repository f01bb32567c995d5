// The name under which the user is listed in a voice room: the nickname on that server, else
// the identity's user name.
import type { ServerMember } from '../../foundation/store/types';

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

/** Under which key a participant's volume is kept: the member's public key, else the room identity. */
export function volumeKeyOf(identity: string, members: readonly ServerMember[] | undefined): string {
  return memberOfRoomIdentity(identity, members)?.publicKey || identity;
}
