// The answer of POST "/join". Its texts are shown in the add-server dialog, so a field of another
// kind reads as not sent rather than reaching the dialog.

import * as v from 'valibot';
import { looseRecord, repairable, withoutUndefined } from './boundary';

export const joinAnswerSchema = v.pipe(
  looseRecord({
    status: repairable(v.string()),
    reason: repairable(v.string()),
    requiresToken: repairable(v.boolean()),
    error: repairable(v.string()),
  }),
  v.transform(withoutUndefined),
);
