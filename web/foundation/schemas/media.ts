// The chat server's smaller media answers: a GIF of its GIF service (also as a saved GIF keeps
// it), the address of an upload, and the earlier versions of an edited message.

import * as v from 'valibot';
import { finiteNumber, looseRecord } from './boundary';

/** A GIF record; its id may come as a number and is kept as text, its alt text defaults to "". */
export const gifSchema = v.pipe(
  looseRecord({
    id: v.union([v.string(), finiteNumber]),
    altText: v.fallback(v.string(), ''),
    gifUrl: v.string(),
    gifFullUrl: v.pipe(v.string(), v.minLength(1)),
    gifWidth: finiteNumber,
    gifHeight: finiteNumber,
  }),
  // Exactly the six fields a saved GIF keeps.
  v.transform(({ id, altText, gifUrl, gifFullUrl, gifWidth, gifHeight }) => ({
    id: String(id),
    altText,
    gifUrl,
    gifFullUrl,
    gifWidth,
    gifHeight,
  })),
);

/** The answer of POST "/upload": the file's path in the upload store. */
export const uploadAnswerSchema = looseRecord({ url: v.pipe(v.string(), v.startsWith('/')) });

/** One earlier version of an edited message, kept as sent. */
export const editVersionSchema = looseRecord({ editedAt: v.string(), content: v.string() });
