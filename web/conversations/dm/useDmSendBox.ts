// The send box of one conversation. The draft stays in the box until the relay has taken the
// message, so a failed send loses nothing.

import { useCallback } from 'react';
import { errorText } from '../../foundation/host/hostBridge';
import type { Friend, Identity } from '../../foundation/model';
import { useDmSendState } from './dmSendState';
import { checkDirectMessageText } from './dmSendRules';
import { DM_TEXTS } from './dmTexts';
import { sendDirectMessage } from './sendDirectMessage';

export interface DmSendBox {
  text: string;
  setText: (text: string) => void;
  sending: boolean;
  error: string | null;
  send: () => Promise<void>;
}

/** Sends the friend's draft (Enter or "Send"). */
export async function sendDraft(identity: Identity, friend: Friend): Promise<void> {
  const state = useDmSendState.getState();
  const key = friend.publicKey;
  const draft = state.drafts[key] ?? '';
  const check = checkDirectMessageText(draft, state.sending[key] === true);
  if (check.kind === 'nothing') return;
  if (check.kind === 'tooLong') {
    state.setError(key, DM_TEXTS.tooLong);
    return;
  }
  state.setSending(key, true);
  state.setError(key, null);
  try {
    await sendDirectMessage(friend, check.text, identity);
    useDmSendState.getState().clearSentDraft(key, draft);
  } catch (error) {
    console.error(DM_TEXTS.sendFailedLog, error);
    useDmSendState.getState().setError(key, errorText(error) || DM_TEXTS.sendFailed);
  } finally {
    useDmSendState.getState().setSending(key, false);
  }
}

export function useDmSendBox(identity: Identity, friend: Friend): DmSendBox {
  const key = friend.publicKey;
  const text = useDmSendState((s) => s.drafts[key] ?? '');
  const sending = useDmSendState((s) => s.sending[key] === true);
  const error = useDmSendState((s) => s.errors[key] ?? null);
  const setDraft = useDmSendState((s) => s.setDraft);
  const setText = useCallback((value: string) => setDraft(key, value), [setDraft, key]);
  const send = useCallback(() => sendDraft(identity, friend), [identity, friend]);
  return { text, setText, sending, error, send };
}
