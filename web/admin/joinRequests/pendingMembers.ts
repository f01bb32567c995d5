// The join-request list as the server sends it (GET /members/pending).

export interface PendingMember {
  publicKey: string;
  username: string;
  pfp: string | null;
  /** The request time in seconds since the epoch. */
  joinedAt: number;
}

/** The entries of the answer that carry a key; others are skipped. */
export function readPendingMembers(list: readonly unknown[]): PendingMember[] {
  const members: PendingMember[] = [];
  for (const raw of list) {
    if (typeof raw !== 'object' || raw === null) continue;
    const r = raw as Record<string, unknown>;
    if (typeof r.publicKey !== 'string' || r.publicKey === '') continue;
    members.push({
      publicKey: r.publicKey,
      username: typeof r.username === 'string' ? r.username : '',
      pfp: typeof r.pfp === 'string' && r.pfp !== '' ? r.pfp : null,
      joinedAt: typeof r.joinedAt === 'number' ? r.joinedAt : NaN,
    });
  }
  return members;
}

/** The request date with a short month name, numeric day and year in the viewer's locale. */
export function requestDateText(joinedAt: number, locale?: string): string {
  if (!Number.isFinite(joinedAt)) return '';
  return new Date(joinedAt * 1000).toLocaleDateString(locale, { month: 'short', day: 'numeric', year: 'numeric' });
}

/** The path of a decision on one request. */
export function decisionPath(publicKey: string, decision: 'approve' | 'deny'): string {
  return `/members/${encodeURIComponent(publicKey)}/${decision}`;
}
