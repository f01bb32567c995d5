// The warnings shown when a server reports the user's own profile with values this client did not
// set: one per server, the newest report's, until the user dismisses it.

import { create } from 'zustand';
import type { OwnProfileField } from './ownProfileGuard';

export interface OwnProfileNotice {
  serverUrl: string;
  serverName: string;
  fields: OwnProfileField[];
  /** Whether the right values were sent back for this report (false: they already were once). */
  restored: boolean;
}

interface OwnProfileNoticeState {
  notices: OwnProfileNotice[];
  raise(notice: OwnProfileNotice): void;
  dismiss(serverUrl: string): void;
  clear(): void;
}

export const useOwnProfileNotices = create<OwnProfileNoticeState>()((set) => ({
  notices: [],
  raise: (notice) =>
    set((state) => {
      const index = state.notices.findIndex((known) => known.serverUrl === notice.serverUrl);
      if (index < 0) return { notices: [...state.notices, notice] };
      const notices = state.notices.slice();
      notices[index] = notice;
      return { notices };
    }),
  dismiss: (serverUrl) => set((state) => ({ notices: state.notices.filter((known) => known.serverUrl !== serverUrl) })),
  clear: () => set({ notices: [] }),
}));

const FIELD_WORDS: Record<OwnProfileField, string> = {
  username: 'name',
  pfp: 'picture',
  encryptionPublicKey: 'encryption key',
};

/** "name", "name and picture", "name, picture and encryption key". */
export function fieldWords(fields: readonly OwnProfileField[]): string {
  const words = fields.map((field) => FIELD_WORDS[field]);
  if (words.length <= 1) return words.join('');
  return `${words.slice(0, -1).join(', ')} and ${words[words.length - 1]}`;
}

/** The notice's heading and its explanation. */
export function ownProfileNoticeText(notice: OwnProfileNotice): { title: string; body: string } {
  const server = `${notice.serverName} (${notice.serverUrl})`;
  const what = fieldWords(notice.fields);
  const outcome = notice.restored
    ? `Your own ${what} ${notice.fields.length === 1 ? 'has' : 'have'} been sent back to it.`
    : `Your own values were already sent back to it once and are not sent again; it still shows others.`;
  return {
    title: `Your profile was changed on ${server}`,
    body:
      `${server} shows a ${what} for you that this app did not set. Someone may have signed in there ` +
      `as you through another server you joined. ${outcome}`,
  };
}
