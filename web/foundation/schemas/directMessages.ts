// Direct messages as the relay answers them (GET "/relay/dm-history", the answer of POST
// "/relay/dm") and the unread counts of GET "/me/dm-read-state". The envelope and signature are
// checked later by the host; here only their kinds are.

import * as v from 'valibot';
import type { DirectMessage } from '../model';
import { finiteNumber, fittingMap, idText, looseRecord } from './boundary';

export const directMessageSchema = v.pipe(
  looseRecord({
    id: v.union([idText, finiteNumber]),
    senderId: idText,
    recipientId: idText,
    content: v.string(),
    timestamp: v.string(),
    signature: v.string(),
  }),
  v.transform((message) => message as DirectMessage),
);

export const dmReadStateSchema = fittingMap(
  looseRecord({ unreadCount: v.pipe(finiteNumber, v.minValue(0)) }),
  'GET /me/dm-read-state',
);
