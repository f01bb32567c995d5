// Another user's profile as a server answers it (GET "/users/<key>") and as the page persists it.
// The name is drawn in every message row, so a profile without a text name does not fit; its
// other fields of the wrong kind read as not sent.

import * as v from 'valibot';
import { looseRecord, repairable, withoutUndefined } from './boundary';

export const userProfileSchema = v.pipe(
  looseRecord({
    username: v.string(),
    nickname: repairable(v.nullable(v.string())),
    pfp: repairable(v.nullable(v.string())),
    role: repairable(v.string()),
    status: repairable(v.string()),
  }),
  v.transform(withoutUndefined),
);
