import { describe, expect, it, vi } from 'vitest';
import { RootSlotsProvider, type ChatInputSlotProps } from '../../../foundation/root/rootSlots';
import { useTestRoot } from '../../../foundation/testing/testRoot';
import { ChatInputSlot } from './ChatInputSlot';

function props(): ChatInputSlotProps {
  return {
    channelId: 'c1',
    serverUrl: 'https://a.example',
    onSend: vi.fn(async () => {}),
    onSendGif: vi.fn(async () => {}),
    gifEnabled: true,
    socketRef: { current: null } as unknown as ChatInputSlotProps['socketRef'],
    members: [],
    messages: [],
    onRequestEdit: vi.fn(),
    replyingTo: { id: 4, senderId: 'K', content: 'hi', type: 'text' },
    onCancelReply: vi.fn(),
  };
}

describe('ChatInputSlot', () => {
  const view = useTestRoot();

  it('keeps the composer’s place empty when no composer is handed in', () => {
    view.render(<ChatInputSlot {...props()} />);
    const region = view.container.querySelector<HTMLElement>('[data-region="chat-input"]');
    expect(region?.dataset.channelId).toBe('c1');
    expect(region?.childElementCount).toBe(0);
  });

  it('draws the composer it is handed, with every input of the pane', () => {
    const given = props();
    let seen: ChatInputSlotProps | null = null;
    function Composer(p: ChatInputSlotProps) {
      seen = p;
      return <textarea data-composer="" />;
    }
    view.render(
      <RootSlotsProvider value={{ chatInput: Composer }}>
        <ChatInputSlot {...given} />
      </RootSlotsProvider>,
    );
    expect(view.container.querySelector('[data-region="chat-input"] [data-composer]')).not.toBeNull();
    expect(seen).toEqual(given);
  });
});
