// Direct-message relay. The server cannot read the envelopes; it checks the sender's signature,
// that the two are friends, stores the message exactly as posted and hands it to both parties.

import { HttpError, objectBody, ok, requireString, type Router } from './router.ts';
import { isIsoTimestamp, isSigningKey, verifyDirectMessage } from './signatures.ts';
import type { DirectMessage } from './state.ts';

function byTime(a: DirectMessage, b: DirectMessage): number {
  return Date.parse(a.timestamp) - Date.parse(b.timestamp) || a.id - b.id;
}

function timeQuery(value: string | null, name: string): number | null {
  if (value === null || value === '') return null;
  const ms = Date.parse(value);
  if (!Number.isFinite(ms)) throw new HttpError(400, `${name} must be a time`);
  return ms;
}

export function registerRelayRoutes(router: Router): void {
  router.add('POST', '/relay/dm', (rc) => {
    const { state, sockets } = rc.server;
    const body = objectBody(rc);
    const senderId = requireString(body, 'senderId');
    const recipientId = requireString(body, 'recipientId');
    const signature = requireString(body, 'signature');
    const timestamp = requireString(body, 'timestamp');
    const content = requireString(body, 'content');
    if (!isSigningKey(recipientId)) throw new HttpError(400, 'recipientId must be a public key');
    if (!isIsoTimestamp(timestamp)) throw new HttpError(400, 'timestamp must be an ISO 8601 time with milliseconds');
    if (senderId !== rc.caller) throw new HttpError(403, 'senderId does not match your session');
    if (content.length > state.settings.maxDmChars) throw new HttpError(413, 'Message is too large');
    if (!verifyDirectMessage(senderId, recipientId, timestamp, content, signature))
      throw new HttpError(400, 'Invalid signature');
    if (state.blockedEitherWay(senderId, recipientId)) throw new HttpError(403, 'You cannot message this user');
    if (!state.friendship(senderId, recipientId)) throw new HttpError(403, 'You can only message friends');

    const message: DirectMessage = {
      id: state.nextId('directMessage'),
      senderId,
      recipientId,
      content,
      timestamp,
      signature,
    };
    state.directMessages.push(message);
    state.addDmUnread(recipientId, senderId, 1);
    const event = { type: 'DIRECT_MESSAGE', ...message };
    sockets.emitTo(recipientId, event);
    // The sender's other devices learn of it too; the sending one ignores the duplicate id.
    sockets.emitTo(senderId, event);
    return ok(message);
  });

  router.add('GET', '/relay/dm-history', (rc) => {
    const { state } = rc.server;
    const me = rc.query.get('me');
    const other = rc.query.get('with');
    if (me !== rc.caller) throw new HttpError(403, 'me does not match your session');
    if (!isSigningKey(other)) throw new HttpError(400, 'with must be a public key');
    const before = timeQuery(rc.query.get('before'), 'before');
    const since = timeQuery(rc.query.get('since'), 'since');
    const size = state.settings.dmHistoryPageSize;

    const conversation = state.directMessages
      .filter((m) => (m.senderId === me && m.recipientId === other) || (m.senderId === other && m.recipientId === me))
      .filter((m) => before === null || Date.parse(m.timestamp) < before)
      .filter((m) => since === null || Date.parse(m.timestamp) > since)
      .sort(byTime);
    // "since" pages forward from a point (the oldest ones after it); otherwise the newest page.
    const page = since !== null && before === null ? conversation.slice(0, size) : conversation.slice(-size);
    return ok(page);
  });

  router.add('GET', '/me/dm-read-state', (rc) => {
    const peers = rc.server.state.dmUnread.get(rc.caller) ?? new Map<string, number>();
    return ok(Object.fromEntries([...peers].map(([peer, unreadCount]) => [peer, { unreadCount }])));
  });

  router.add('POST', '/relay/dm/:publicKey/read', (rc) => {
    const key = rc.params.publicKey!;
    if (!isSigningKey(key)) throw new HttpError(400, 'Not a public key');
    const peers = rc.server.state.dmUnread.get(rc.caller);
    peers?.set(key, 0);
    return ok();
  });
}
