// The caller's own profile (PATCH /profile) and other users' public profiles (GET /users/<key>).

import { HttpError, objectBody, ok, optionalString, type Router } from './router.ts';
import { isEncryptionKey, isSigningKey } from './signatures.ts';

const MAX_USERNAME = 64;

export function registerProfileRoutes(router: Router): void {
  router.add('PATCH', '/profile', (rc) => {
    const { state, sockets } = rc.server;
    const body = objectBody(rc);
    const user = state.users.get(rc.caller);
    if (!user) throw new HttpError(404, 'Join the server before editing your profile');

    const changes: { username?: string; pfp?: string | null; encryptionPublicKey?: string | null } = {};
    if (body.username !== undefined) {
      if (typeof body.username !== 'string' || body.username.trim() === '')
        throw new HttpError(400, 'username must not be empty');
      if (body.username.trim().length > MAX_USERNAME) throw new HttpError(400, 'username is too long');
      changes.username = body.username.trim();
    }
    const pfp = optionalString(body, 'pfp');
    if (pfp !== undefined) {
      if (pfp !== null && pfp.length > state.settings.maxPfpChars) throw new HttpError(413, 'Profile picture is too large');
      changes.pfp = pfp;
    }
    const encryptionPublicKey = optionalString(body, 'encryptionPublicKey');
    if (encryptionPublicKey !== undefined) {
      if (encryptionPublicKey !== null && !isEncryptionKey(encryptionPublicKey))
        throw new HttpError(400, 'encryptionPublicKey must be 32 bytes in standard Base64');
      changes.encryptionPublicKey = encryptionPublicKey;
    }

    const updated = state.upsertUser(rc.caller, changes);
    const nickname = state.members.get(rc.caller)?.nickname;
    // The members hear it (the caller too: its other devices and its own views reload the profile).
    sockets.broadcastToMembers({ type: 'PROFILE_UPDATED', publicKey: rc.caller, ...(nickname ? { nickname } : {}) });
    return ok(updated);
  });

  router.add('GET', '/users/:publicKey', (rc) => {
    const { state } = rc.server;
    const key = rc.params.publicKey!;
    if (!isSigningKey(key)) throw new HttpError(400, 'Not a public key');
    const user = state.users.get(key);
    if (!user) throw new HttpError(404, 'User not found');
    const member = state.members.get(key);
    return ok({
      publicKey: key,
      username: user.username,
      nickname: member?.nickname ?? null,
      pfp: user.pfp,
      role: member?.role ?? null,
      status: state.presenceOf(key),
      encryptionPublicKey: user.encryptionPublicKey,
    });
  });
}
