// Removing people from the server. A kick ends the membership (the user may ask to join again);
// a ban ends it and refuses every later join and login. Each tells only the removed user, on that
// user's own sockets, and closes nothing: the client reacts to the event. The owner is never a
// target. The control port calls these; moderation routes for the client can build on them.

import type { ServerContext } from './context.ts';
import { HttpError } from './router.ts';

function refuseOwner(server: ServerContext, publicKey: string, what: string): void {
  if (server.state.members.get(publicKey)?.role === 'owner') throw new HttpError(409, `the owner cannot be ${what}`);
}

/** Ends a membership and sends "KICKED" to the user's sockets; returns how many got it. */
export function kickMember(server: ServerContext, publicKey: string): { delivered: number } {
  const { state, sockets } = server;
  if (!state.members.has(publicKey)) throw new HttpError(404, 'not a member of this server');
  refuseOwner(server, publicKey, 'kicked');
  state.members.delete(publicKey);
  return { delivered: sockets.emitTo(publicKey, { type: 'KICKED' }) };
}

/** Bans a key (member or not), ends any membership or join request, and sends "BANNED". */
export function banMember(server: ServerContext, publicKey: string, reason: string | null): { delivered: number } {
  const { state, sockets } = server;
  refuseOwner(server, publicKey, 'banned');
  state.members.delete(publicKey);
  state.pending.delete(publicKey);
  state.bans.set(publicKey, { publicKey, reason, bannedAt: server.clock.iso() });
  return { delivered: sockets.emitTo(publicKey, { type: 'BANNED' }) };
}
