// Which conversation the user is reading. A conversation counts as read, here and on the relay,
// only while its view is shown and the window is visible: a message that arrives while the window
// is hidden stays unread until the user is back.

import { create } from 'zustand';

interface ReadingState {
  /** The friend whose conversation view is mounted, or null. */
  openFriendKey: string | null;
  setOpenFriendKey(key: string | null): void;
}

export const useDmReading = create<ReadingState>()((set) => ({
  openFriendKey: null,
  setOpenFriendKey: (key) => set({ openFriendKey: key }),
}));

export function isBeingRead(friendKey: string, openFriendKey: string | null, visibility: DocumentVisibilityState): boolean {
  return openFriendKey === friendKey && visibility === 'visible';
}

export function pageVisibility(): DocumentVisibilityState {
  return typeof document === 'undefined' ? 'hidden' : document.visibilityState;
}

/** The friend whose conversation is being read right now, or null. */
export function friendBeingRead(): string | null {
  const open = useDmReading.getState().openFriendKey;
  return open !== null && isBeingRead(open, open, pageVisibility()) ? open : null;
}
