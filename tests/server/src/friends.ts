// Friend requests, friendships and blocks, with the socket messages that keep both sides' lists
// live. Friendship is per server: this server is the pair's relay for direct messages.

import { HttpError, objectBody, ok, type RequestContext, type Router } from './router.ts';
import { isSigningKey } from './signatures.ts';
import type { FriendRequest, ServerState } from './state.ts';

function profile(state: ServerState, publicKey: string) {
  const user = state.users.get(publicKey);
  return {
    username: user?.username ?? 'Unknown',
    pfp: user?.pfp ?? null,
    encryptionPublicKey: user?.encryptionPublicKey ?? null,
  };
}

function keyParam(rc: RequestContext): string {
  const key = rc.params.publicKey!;
  if (!isSigningKey(key)) throw new HttpError(400, 'Not a public key');
  if (key === rc.caller) throw new HttpError(400, 'That is your own key');
  return key;
}

function requestFor(rc: RequestContext): FriendRequest {
  const id = Number(rc.params.id);
  const request = Number.isInteger(id) ? rc.server.state.friendRequests.find((r) => r.id === id) : undefined;
  // Only the recipient may answer; to anyone else the request does not exist.
  if (!request || request.recipientId !== rc.caller) throw new HttpError(404, 'Friend request not found');
  return request;
}

export function registerFriendRoutes(router: Router): void {
  router.add('POST', '/friends/request', (rc) => {
    const { state, sockets, clock } = rc.server;
    const { recipientPublicKey } = objectBody(rc);
    if (!isSigningKey(recipientPublicKey)) throw new HttpError(400, 'recipientPublicKey must be a public key');
    const me = rc.caller;
    if (recipientPublicKey === me) throw new HttpError(400, "You can't send a friend request to yourself");
    if (!state.users.has(recipientPublicKey)) throw new HttpError(404, 'User not found');
    if (state.blockedEitherWay(me, recipientPublicKey)) throw new HttpError(403, "You can't send a friend request to this user");
    if (state.friendship(me, recipientPublicKey)) throw new HttpError(409, 'You are already friends');
    for (const r of state.friendRequests) {
      if (r.requesterId === me && r.recipientId === recipientPublicKey)
        throw new HttpError(409, 'Friend request already sent');
      if (r.requesterId === recipientPublicKey && r.recipientId === me)
        throw new HttpError(409, 'This user has already sent you a friend request');
    }

    const request: FriendRequest = {
      id: state.nextId('friendRequest'),
      requesterId: me,
      recipientId: recipientPublicKey,
      createdAt: clock.iso(),
    };
    state.friendRequests.push(request);
    const requester = profile(state, me);
    sockets.emitTo(recipientPublicKey, {
      type: 'FRIEND_REQUEST_RECEIVED',
      id: request.id,
      requesterId: me,
      requesterUsername: requester.username,
      requesterPfp: requester.pfp,
      requesterEncryptionPublicKey: requester.encryptionPublicKey,
      createdAt: request.createdAt,
    });
    return ok(request);
  });

  router.add('GET', '/friends/requests', (rc) => {
    const { state } = rc.server;
    const me = rc.caller;
    const incoming = state.friendRequests
      .filter((r) => r.recipientId === me)
      .map((r) => {
        const p = profile(state, r.requesterId);
        return {
          id: r.id,
          requesterId: r.requesterId,
          requesterUsername: p.username,
          requesterPfp: p.pfp,
          requesterEncryptionPublicKey: p.encryptionPublicKey,
          createdAt: r.createdAt,
        };
      });
    const outgoing = state.friendRequests
      .filter((r) => r.requesterId === me)
      .map((r) => {
        const p = profile(state, r.recipientId);
        return {
          id: r.id,
          recipientId: r.recipientId,
          recipientUsername: p.username,
          recipientPfp: p.pfp,
          recipientEncryptionPublicKey: p.encryptionPublicKey,
          createdAt: r.createdAt,
        };
      });
    return ok({ incoming, outgoing });
  });

  router.add('POST', '/friends/requests/:id/accept', (rc) => {
    const { state, sockets, clock } = rc.server;
    const request = requestFor(rc);
    state.friendRequests = state.friendRequests.filter((r) => r !== request);
    const since = clock.iso();
    if (!state.friendship(request.requesterId, request.recipientId)) {
      state.friendships.push({ a: request.requesterId, b: request.recipientId, since });
    }
    const recipient = profile(state, request.recipientId);
    sockets.emitTo(request.requesterId, {
      type: 'FRIEND_REQUEST_ACCEPTED',
      recipientId: request.recipientId,
      recipientUsername: recipient.username,
      recipientPfp: recipient.pfp,
      recipientEncryptionPublicKey: recipient.encryptionPublicKey,
      since,
    });
    const requester = profile(state, request.requesterId);
    return ok({
      requesterId: request.requesterId,
      requesterUsername: requester.username,
      requesterPfp: requester.pfp,
      requesterEncryptionPublicKey: requester.encryptionPublicKey,
      since,
    });
  });

  router.add('POST', '/friends/requests/:id/reject', (rc) => {
    const { state } = rc.server;
    const request = requestFor(rc);
    state.friendRequests = state.friendRequests.filter((r) => r !== request);
    return ok();
  });

  router.add('GET', '/friends', (rc) => {
    const { state } = rc.server;
    return ok(
      state.friendsOf(rc.caller).map(({ publicKey, since }) => {
        const p = profile(state, publicKey);
        return { publicKey, username: p.username, pfp: p.pfp, encryptionPublicKey: p.encryptionPublicKey, since };
      }),
    );
  });

  router.add('POST', '/friends/unfriend/:publicKey', (rc) => {
    const { state, sockets } = rc.server;
    const other = keyParam(rc);
    if (!state.removeFriendship(rc.caller, other)) throw new HttpError(404, 'You are not friends with this user');
    sockets.emitTo(other, { type: 'FRIEND_REMOVED', publicKey: rc.caller });
    return ok();
  });

  router.add('POST', '/friends/block/:publicKey', (rc) => {
    const { state, sockets, clock } = rc.server;
    const other = keyParam(rc);
    // Blocking ends the friendship and any pending request in either direction.
    if (state.removeFriendship(rc.caller, other)) sockets.emitTo(other, { type: 'FRIEND_REMOVED', publicKey: rc.caller });
    state.removeRequestsBetween(rc.caller, other);
    if (!state.blocked(rc.caller, other)) {
      state.blocks.push({ blocker: rc.caller, blocked: other, blockedAt: clock.iso() });
    }
    return ok();
  });

  router.add('POST', '/friends/unblock/:publicKey', (rc) => {
    const { state } = rc.server;
    const other = keyParam(rc);
    state.blocks = state.blocks.filter((b) => !(b.blocker === rc.caller && b.blocked === other));
    return ok();
  });

  router.add('GET', '/friends/blocked', (rc) => {
    const { state } = rc.server;
    return ok(
      state.blocks
        .filter((b) => b.blocker === rc.caller)
        .map((b) => {
          const p = profile(state, b.blocked);
          return { publicKey: b.blocked, username: p.username, pfp: p.pfp, blockedAt: b.blockedAt };
        }),
    );
  });
}
