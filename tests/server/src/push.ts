// Web-push registration. The desktop client never registers, so this only records what it gets;
// a test can then assert that nothing was registered.

import { objectBody, ok, optionalString, requireString, type Router } from './router.ts';

export function registerPushRoutes(router: Router): void {
  router.add('POST', '/push/register', (rc) => {
    const { state, clock } = rc.server;
    const body = objectBody(rc);
    const endpoint = requireString(body, 'endpoint', { maxLength: 4096 });
    state.pushSubscriptions = state.pushSubscriptions.filter((s) => s.endpoint !== endpoint);
    state.pushSubscriptions.push({
      publicKey: rc.caller,
      endpoint,
      serverUrl: optionalString(body, 'serverUrl') ?? null,
      p256dh: optionalString(body, 'p256dh') ?? null,
      auth: optionalString(body, 'auth') ?? null,
      registeredAt: clock.iso(),
    });
    return ok();
  });

  router.add('POST', '/push/unregister', (rc) => {
    const { state } = rc.server;
    const endpoint = requireString(objectBody(rc), 'endpoint');
    state.pushSubscriptions = state.pushSubscriptions.filter(
      (s) => !(s.endpoint === endpoint && s.publicKey === rc.caller),
    );
    return ok();
  });
}
