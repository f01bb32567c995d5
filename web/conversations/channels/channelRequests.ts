// The channel column's requests. None of them changes the local channel list: the server's channel
// events bring every result, so the list shows what the server holds and nothing else.

import { authedFetch } from '../../foundation/session/apiClient';
import type { Channel } from '../../foundation/model';
import { CHANNEL_REQUEST_TEXTS, CREATE_FAILED_LOG, MOVE_FAILED_LOG, NO_SERVER_SELECTED } from './channelTexts';

export type ChannelAction = keyof typeof CHANNEL_REQUEST_TEXTS;

/** A refused answer as the dialogs read it; null when no answer came at all. */
export interface RefusedAnswer {
  status: number;
  /** The answer's `error` text, when its body carried one. */
  error: string | null;
}

/** The text a dialog shows for a refused or failed request. */
export function channelFailureText(action: ChannelAction, answer: RefusedAnswer | null): string {
  const texts = CHANNEL_REQUEST_TEXTS[action];
  if (answer === null) return texts.failed;
  if (answer.status === 403) return texts.forbidden;
  return answer.error ?? texts.failed;
}

async function refusedAnswer(response: Response): Promise<RefusedAnswer> {
  let error: string | null = null;
  try {
    const body: unknown = await response.json();
    if (typeof body === 'object' && body !== null && 'error' in body && typeof body.error === 'string' && body.error !== '') {
      error = body.error;
    }
  } catch {
    // No JSON body: the fixed text stands in.
  }
  return { status: response.status, error };
}

/** Runs the request; null on success, else the text to show. */
async function channelRequest(
  action: ChannelAction,
  serverUrl: string,
  path: string,
  init: RequestInit,
  onNoAnswer?: (error: unknown) => void,
): Promise<string | null> {
  let response: Response;
  try {
    response = await authedFetch(serverUrl, path, init);
  } catch (error) {
    onNoAnswer?.(error);
    return channelFailureText(action, null);
  }
  return response.ok ? null : channelFailureText(action, await refusedAnswer(response));
}

export function renameChannel(serverUrl: string | null, channelId: string, name: string): Promise<string | null> {
  if (!serverUrl) return Promise.resolve(NO_SERVER_SELECTED);
  return channelRequest('rename', serverUrl, `/channels/${encodeURIComponent(channelId)}`, {
    method: 'PATCH',
    body: JSON.stringify({ name }),
  });
}

export function deleteChannel(serverUrl: string | null, channelId: string): Promise<string | null> {
  if (!serverUrl) return Promise.resolve(NO_SERVER_SELECTED);
  return channelRequest('delete', serverUrl, `/channels/${encodeURIComponent(channelId)}`, { method: 'DELETE' });
}

export interface NewChannel {
  name: string;
  type: 'text' | 'voice';
  /** "" for none. */
  groupId: string;
}

export function createChannel(serverUrl: string, channel: NewChannel): Promise<string | null> {
  const body = channel.groupId
    ? { name: channel.name, type: channel.type, groupId: channel.groupId }
    : { name: channel.name, type: channel.type };
  return channelRequest('create', serverUrl, '/channels', { method: 'POST', body: JSON.stringify(body) }, (error) =>
    console.error(CREATE_FAILED_LOG, error),
  );
}

/** Moves a channel into another group; a move into its own group sends nothing. Failures are only logged. */
export async function moveChannel(serverUrl: string, channel: Channel, groupId: string): Promise<void> {
  if ((channel.groupId ?? null) === groupId) return;
  try {
    const response = await authedFetch(serverUrl, `/channels/${encodeURIComponent(channel.id)}/move`, {
      method: 'PATCH',
      body: JSON.stringify({ groupId }),
    });
    if (!response.ok) console.error(`${MOVE_FAILED_LOG}:`, response.status);
  } catch (error) {
    console.error(MOVE_FAILED_LOG, error);
  }
}
