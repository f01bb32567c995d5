// Telling the user where a profile change did not arrive: the servers that refused it or did not
// answer keep showing the old name or picture until it is sent again.

import type { ProfileRefusal } from '../../foundation/identity/identityStorage';

export const PROFILE_NOT_EVERYWHERE = 'Your profile was not updated on every server:';

function reason(refusal: ProfileRefusal): string {
  if (refusal.error !== null) return refusal.error;
  if (refusal.status !== null) return `refused (${refusal.status})`;
  return 'no answer';
}

/** One line per server: its name and what it said (drawn as "<name>: <reason>"). */
export function profileRefusalLines(refusals: readonly ProfileRefusal[]): { name: string; reason: string }[] {
  return refusals.map((refusal) => ({ name: refusal.server.name, reason: reason(refusal) }));
}
