// The live events of one channel: new messages (with the mention notice), reactions, deletions,
// edits and typing. Events of other channels are left alone.

import { patchCachedMessage } from '../../foundation/localDb/localDb';
import { isUnconfirmed } from '../../foundation/localDb/messageMerge';
import { receiveChannelMessage, temporaryIdOf } from '../../foundation/localDb/sendChannelMessage';
import type { ServerSocketMessage } from '../../foundation/session/socketMessages';
import { notifyInBackground } from '../../foundation/sound/notifyInBackground';
import { useAppStore } from '../../foundation/store/appStore';
import type { ChatMessage } from '../../foundation/model';
import { mentionsViewer } from './channelList';
import { mentionTitle } from './channelTexts';
import type { ChannelTarget } from './channelSync';
import { dropHeldCopy } from './heldCopies';

/** Life of a typing name after its event. */
export const TYPING_DISPLAY_MS = 2_500;

export interface ChannelEventPort {
  /** Shows the name as typing in the channel, for `TYPING_DISPLAY_MS`. */
  showTyping(key: string, username: string): void;
}

function loaded(key: string, id: number): ChatMessage | undefined {
  const list = useAppStore.getState().messageCache[key]?.messages ?? [];
  for (let i = list.length - 1; i >= 0; i--) if (list[i]!.id === id) return list[i];
  return undefined;
}

/**
 * A copy of the user's own that the server does not hold yet: the server's edits, deletions and
 * reactions name only its own messages, so they never change what the user wrote and may retry.
 */
function isLocalCopy(key: string, id: number): boolean {
  const target = loaded(key, id);
  return target !== undefined && isUnconfirmed(target);
}

export function handleChannelEvent(t: ChannelTarget, port: ChannelEventPort, message: ServerSocketMessage): void {
  if (!('channelId' in message) || message.channelId !== t.channelId) return;
  const store = useAppStore.getState();
  const me = t.identity.publicKey;
  const ignore = () => undefined;

  switch (message.type) {
    case 'NEW_MESSAGE': {
      if (mentionsViewer(message.content, me)) {
        notifyInBackground({
          title: mentionTitle(message.senderName),
          body: message.content,
          serverUrl: t.serverUrl,
          thread: t.channelId,
        });
      }
      const hold = store.messageCache[t.key]?.viewingHistory === true;
      const { outcome, settled } = receiveChannelMessage(t.identity, t.serverUrl, message, { hold });
      if (outcome === 'hold') useAppStore.getState().incrementNewMessagesWhileAway(t.key);
      const tempId = temporaryIdOf(message);
      if (message.senderId === me && Number.isFinite(tempId)) dropHeldCopy(t.key, tempId);
      void settled;
      return;
    }
    case 'REACTION_UPDATED': {
      if (isLocalCopy(t.key, message.messageId)) return;
      store.updateMessageReaction(
        t.key,
        message.messageId,
        message.emoji,
        message.userPublicKey,
        message.action === 'add' ? 'add' : 'remove',
      );
      const after = loaded(t.key, message.messageId);
      if (after) {
        void patchCachedMessage(me, t.serverUrl, t.channelId, message.messageId, { reactions: after.reactions ?? [] }).catch(
          ignore,
        );
      }
      return;
    }
    case 'MESSAGE_DELETED': {
      if (isLocalCopy(t.key, message.id)) return;
      // Unless the server lets members see deleted messages, their text is not kept anywhere.
      const showDeleted = store.cache[t.serverUrl]?.showDeletedMessages === true;
      const patch = { deletedAt: new Date().toISOString(), ...(showDeleted ? {} : { content: '' }) };
      store.patchMessage(t.key, message.id, patch);
      void patchCachedMessage(me, t.serverUrl, t.channelId, message.id, patch).catch(ignore);
      return;
    }
    case 'MESSAGE_EDITED': {
      if (isLocalCopy(t.key, message.id)) return;
      const target = loaded(t.key, message.id);
      const hidden = target?.deletedAt && store.cache[t.serverUrl]?.showDeletedMessages !== true;
      const patch = hidden ? { editedAt: message.editedAt } : { content: message.content, editedAt: message.editedAt };
      store.patchMessage(t.key, message.id, patch);
      void patchCachedMessage(me, t.serverUrl, t.channelId, message.id, patch).catch(ignore);
      return;
    }
    case 'TYPING':
      if (message.username !== t.identity.username) port.showTyping(t.key, message.username);
      return;
    default:
      return;
  }
}
