// Sending to a channel through the outbox: a pending copy shown at once (held out of view while
// the list shows the past), its cached row, and the immediate post. A failure shows the send's
// failure text.

import {
  cacheLocalCopy,
  prepareChannelMessage,
  queueAndSend,
  type SendChannelMessageOptions,
} from '../../foundation/localDb/sendChannelMessage';
import { useAppStore } from '../../foundation/store/appStore';
import type { GifItem } from '../../foundation/model';
import { normalizeMediaLinks } from '../content/mediaLinks';
import { gifMessage } from './channelList';
import { SEND_GIF_FAILED_TEXT, SEND_MESSAGE_FAILED_TEXT } from './channelTexts';
import type { ChannelPort, ChannelTarget } from './channelSync';
import { holdCopies, settleHeldCopy } from './heldCopies';

async function send(
  t: ChannelTarget,
  port: ChannelPort,
  content: string,
  options: SendChannelMessageOptions,
  failureText: string,
): Promise<void> {
  const store = useAppStore.getState();
  const { copy, entry } = prepareChannelMessage(t.identity, t.serverUrl, t.channelId, content, options);
  if (store.messageCache[t.key]?.viewingHistory === true) {
    holdCopies(t.key, [copy]);
  } else {
    store.initChannel(t.key);
    store.appendMessage(t.key, copy);
  }
  await cacheLocalCopy(t.identity, t.serverUrl, copy);
  const failure = await queueAndSend(t.identity, entry);
  // A copy out of view (sent in history mode, or moved out by a jump) learns its fate here.
  settleHeldCopy(t.key, copy.id, failure !== undefined);
  if (failure !== undefined) port.showError(failureText);
}

export function sendTextMessage(
  t: ChannelTarget,
  port: ChannelPort,
  content: string,
  replyToId: number | null,
): Promise<void> {
  return send(t, port, normalizeMediaLinks(content), { replyToId }, SEND_MESSAGE_FAILED_TEXT);
}

export function sendGifMessage(t: ChannelTarget, port: ChannelPort, item: GifItem, replyToId: number | null): Promise<void> {
  const { content, gif } = gifMessage(item);
  return send(t, port, content, { replyToId, gif }, SEND_GIF_FAILED_TEXT);
}

/** The failure text of a message's kind. */
export function sendFailureText(type: 'text' | 'gif' | undefined): string {
  return type === 'gif' ? SEND_GIF_FAILED_TEXT : SEND_MESSAGE_FAILED_TEXT;
}
