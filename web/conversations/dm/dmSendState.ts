// The send state of each conversation: its unsent text, whether a send is on its way and the last
// failure. Every friend has a draft of their own, so text written to one friend is never sent to
// another after a change of conversation, and a draft stays until the relay has taken the message
// it became. Kept outside the views, so leaving the conversation loses none of it.

import { create } from 'zustand';

export type PerFriend<T> = Readonly<Record<string, T>>;

/** The map with the friend's entry set, or removed when the value is undefined. */
export function withEntry<T>(map: PerFriend<T>, friendKey: string, value: T | undefined): PerFriend<T> {
  if (map[friendKey] === value) return map;
  const next = { ...map };
  if (value === undefined) delete next[friendKey];
  else next[friendKey] = value;
  return next;
}

export function withDraft(drafts: PerFriend<string>, friendKey: string, text: string): PerFriend<string> {
  return withEntry(drafts, friendKey, text === '' ? undefined : text);
}

/** After a send: the draft empties only when it still is the text that was sent. */
export function withoutSentDraft(drafts: PerFriend<string>, friendKey: string, sentText: string): PerFriend<string> {
  return drafts[friendKey] === sentText ? withDraft(drafts, friendKey, '') : drafts;
}

interface DmSendState {
  drafts: PerFriend<string>;
  sending: PerFriend<true>;
  errors: PerFriend<string>;
  setDraft(friendKey: string, text: string): void;
  clearSentDraft(friendKey: string, sentText: string): void;
  setSending(friendKey: string, sending: boolean): void;
  setError(friendKey: string, error: string | null): void;
}

export const useDmSendState = create<DmSendState>()((set) => ({
  drafts: {},
  sending: {},
  errors: {},
  setDraft: (friendKey, text) => set((s) => ({ drafts: withDraft(s.drafts, friendKey, text) })),
  clearSentDraft: (friendKey, sentText) => set((s) => ({ drafts: withoutSentDraft(s.drafts, friendKey, sentText) })),
  setSending: (friendKey, sending) => set((s) => ({ sending: withEntry(s.sending, friendKey, sending ? true : undefined) })),
  setError: (friendKey, error) => set((s) => ({ errors: withEntry(s.errors, friendKey, error ?? undefined) })),
}));
