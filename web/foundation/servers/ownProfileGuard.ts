// The login signs whatever text a server hands over, so a server the user joined can relay
// another server's challenge and log in there as the user. What such a login is after shows
// afterwards: the user's own name, picture or encryption key changed on that other server. This
// module compares what a server reports about the user with what this client set, and decides
// when to put the right values back: once per wrong value, so a server that keeps reporting one
// is warned about and not answered with a stream of corrections.

export type OwnProfileField = 'username' | 'pfp' | 'encryptionPublicKey';

export const OWN_PROFILE_FIELDS: readonly OwnProfileField[] = ['username', 'pfp', 'encryptionPublicKey'];

/** The profile this client set: the identity's name, picture and encryption key. */
export interface OwnProfile {
  username: string;
  pfp: string | null;
  /** "" while the identity has no encryption key. */
  encryptionPublicKey: string;
}

/** What one answer or event said about the user; a field it did not carry is absent. */
export interface ReportedProfile {
  username?: string;
  pfp?: string | null;
  encryptionPublicKey?: string;
}

/** How long a replaced value of this client still counts as its own: its change may be under way. */
export const REPLACED_VALUE_GRACE_MS = 30_000;

/** Corrections sent to one server in a page's life at most; after that the user is only warned. */
export const MAX_RESTORES_PER_SERVER = 3;

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function pictureOf(value: unknown): string | null | undefined {
  if (value === null) return null;
  return typeof value === 'string' ? value : undefined;
}

/**
 * The profile fields of a "/users/<key>" answer, a member-list row or a "PROFILE_UPDATED" event.
 * The picture comes from `pfp`, or from `avatarUrl` when `pfp` is absent or empty (member lists
 * use either). An encryption key that is missing, null or empty says nothing: servers joined
 * before the identity had one hold none until it is announced.
 */
export function reportedProfileOf(value: unknown): ReportedProfile {
  if (!isRecord(value)) return {};
  const reported: ReportedProfile = {};
  if (typeof value.username === 'string') reported.username = value.username;
  const pfp = pictureOf(value.pfp);
  const avatar = pictureOf(value.avatarUrl);
  const picture = pfp === undefined || pfp === null || pfp === '' ? (avatar ?? pfp) : pfp;
  if (picture !== undefined) reported.pfp = picture;
  if (typeof value.encryptionPublicKey === 'string' && value.encryptionPublicKey !== '') {
    reported.encryptionPublicKey = value.encryptionPublicKey;
  }
  return reported;
}

/** A data URL's media type without case and its payload without white space; other texts trimmed. */
function canonicalPicture(picture: string): string {
  const text = picture.trim();
  const match = /^data:([^,]*),(.*)$/is.exec(text);
  if (!match) return text;
  return `data:${match[1]!.toLowerCase().replace(/\s+/g, '')},${match[2]!.replace(/\s+/g, '')}`;
}

/** Whether two pictures are the same; null, absent and "" all mean no picture. */
export function samePicture(a: string | null | undefined, b: string | null | undefined): boolean {
  const left = a ? canonicalPicture(a) : '';
  const right = b ? canonicalPicture(b) : '';
  return left === right;
}

function sameValue(field: OwnProfileField, a: string | null | undefined, b: string | null | undefined): boolean {
  if (field === 'pfp') return samePicture(a, b);
  return (a ?? '').trim() === (b ?? '').trim();
}

/** The value of a field this client holds; null when it holds none to compare with. */
function expectedValue(profile: OwnProfile, field: OwnProfileField): string | null | undefined {
  switch (field) {
    case 'username':
      return profile.username.trim() === '' ? undefined : profile.username;
    case 'pfp':
      return profile.pfp;
    case 'encryptionPublicKey':
      return profile.encryptionPublicKey === '' ? undefined : profile.encryptionPublicKey;
  }
}

/**
 * The fields the report carries with a value other than this client's. `alsoOwn` lists values
 * that still count as this client's (ones it replaced a moment ago).
 */
export function divergentFields(
  expected: OwnProfile,
  reported: ReportedProfile,
  alsoOwn: Partial<Record<OwnProfileField, ReadonlyArray<string | null>>> = {},
): OwnProfileField[] {
  return OWN_PROFILE_FIELDS.filter((field) => {
    if (!(field in reported)) return false;
    const mine = expectedValue(expected, field);
    if (mine === undefined) return false;
    const theirs = reported[field];
    if (sameValue(field, mine, theirs)) return false;
    return !(alsoOwn[field] ?? []).some((own) => sameValue(field, own, theirs));
  });
}

/** What to do about one report: warn about these fields, and put the right values back or not. */
export interface OwnProfileVerdict {
  fields: OwnProfileField[];
  restore: boolean;
}

interface ReplacedValue {
  value: string | null;
  at: number;
}

/** Remembers this client's profile and the wrong values each server was already corrected for. */
export class OwnProfileGuard {
  private expected: OwnProfile | null = null;
  private readonly replaced = new Map<OwnProfileField, ReplacedValue>();
  private readonly corrected = new Map<string, Set<string>>();
  private readonly restores = new Map<string, number>();

  /** The profile this client holds now; values it replaces stay its own for a short while. */
  setExpected(profile: OwnProfile, now: number): void {
    const before = this.expected;
    if (before) {
      for (const field of OWN_PROFILE_FIELDS) {
        const old = before[field];
        if (!sameValue(field, old, profile[field])) this.replaced.set(field, { value: old, at: now });
      }
    }
    this.expected = { ...profile };
  }

  /** The verdict on what a server reported about the user; null when it matches this client. */
  inspect(serverUrl: string, reported: ReportedProfile, now: number): OwnProfileVerdict | null {
    if (!this.expected) return null;
    const alsoOwn: Partial<Record<OwnProfileField, Array<string | null>>> = {};
    for (const [field, { value, at }] of this.replaced) {
      if (now - at <= REPLACED_VALUE_GRACE_MS) alsoOwn[field] = [value];
    }
    const fields = divergentFields(this.expected, reported, alsoOwn);
    if (fields.length === 0) return null;

    let seen = this.corrected.get(serverUrl);
    if (!seen) {
      seen = new Set();
      this.corrected.set(serverUrl, seen);
    }
    const wrongValues = fields.map((field) => `${field}\u0000${reported[field] ?? ''}`);
    const isNew = wrongValues.some((wrong) => !seen.has(wrong));
    const count = this.restores.get(serverUrl) ?? 0;
    const restore = isNew && count < MAX_RESTORES_PER_SERVER;
    for (const wrong of wrongValues) seen.add(wrong);
    if (restore) this.restores.set(serverUrl, count + 1);
    return { fields, restore };
  }
}
