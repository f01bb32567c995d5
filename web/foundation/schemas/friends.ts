// Friend lists and friend requests as the server answers them (GET "/friends", GET
// "/friends/requests", GET "/friends/blocked", the answers of sending and accepting a request).
// Keys and request ids land in request paths, so they must be well-formed; a picture or key of
// the wrong kind reads as not sent.

import * as v from 'valibot';
import { finiteNumber, fittingList, idText, looseRecord, repairable, withoutUndefined } from './boundary';

const optionalText = repairable(v.nullable(v.string()));
/** Servers number their requests or name them; either comes back in the accept and reject paths. */
const requestId = v.union([idText, finiteNumber]);

export const friendAnswerSchema = v.pipe(
  looseRecord({
    publicKey: idText,
    username: repairable(v.string()),
    pfp: optionalText,
    encryptionPublicKey: optionalText,
    since: v.string(),
  }),
  v.transform(withoutUndefined),
);

export const incomingRequestSchema = v.pipe(
  looseRecord({
    id: requestId,
    requesterId: idText,
    requesterUsername: v.string(),
    requesterPfp: optionalText,
    requesterEncryptionPublicKey: optionalText,
    createdAt: v.string(),
  }),
  v.transform(withoutUndefined),
);

export const outgoingRequestSchema = v.pipe(
  looseRecord({
    id: requestId,
    recipientId: idText,
    recipientUsername: v.string(),
    recipientPfp: optionalText,
    recipientEncryptionPublicKey: optionalText,
    createdAt: v.string(),
  }),
  v.transform(withoutUndefined),
);

export const friendRequestsSchema = v.pipe(
  looseRecord({
    incoming: fittingList(incomingRequestSchema, 'GET /friends/requests (incoming)'),
    outgoing: fittingList(outgoingRequestSchema, 'GET /friends/requests (outgoing)'),
  }),
);

export const sentFriendRequestSchema = looseRecord({ id: requestId, recipientId: idText, createdAt: v.string() });

export const acceptedFriendRequestSchema = v.pipe(
  looseRecord({
    requesterUsername: v.string(),
    requesterPfp: optionalText,
    requesterEncryptionPublicKey: optionalText,
    since: v.string(),
  }),
  v.transform(withoutUndefined),
);

export const blockedUserSchema = looseRecord({ publicKey: idText });
