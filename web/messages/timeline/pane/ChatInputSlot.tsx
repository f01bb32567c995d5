// Where the composer sits under the message list, and what the pane hands it. The composer lives
// in a feature folder of its own; the app's entry hands it in through the root slots.

import { useRootSlots, type ChatInputSlotProps, type ComposerReply } from '../../../foundation/root/rootSlots';

export type { ChatInputSlotProps };

/** What the message being replied to looks like to the composer. */
export type ReplyingTo = ComposerReply;

export function ChatInputSlot(props: ChatInputSlotProps) {
  const { chatInput: Composer } = useRootSlots();
  return (
    <div data-region="chat-input" data-channel-id={props.channelId} style={{ flexShrink: 0 }}>
      {Composer && <Composer {...props} />}
    </div>
  );
}
