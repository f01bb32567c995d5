// A member record as the store keeps it: online, plain member, no bans or timeouts, unless the
// test says otherwise.
import type { ServerMember } from '../model';

export function testMember(publicKey: string, username: string, extra: Partial<ServerMember> = {}): ServerMember {
  return {
    publicKey,
    username,
    nickname: null,
    status: 'online',
    role: 'member',
    customRoles: [],
    voiceBanned: false,
    chatBanned: false,
    timedOut: false,
    serverMuted: false,
    serverDeafened: false,
    timeoutUntil: null,
    ...extra,
  };
}
