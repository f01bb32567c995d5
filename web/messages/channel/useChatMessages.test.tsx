import {
  advance,
  BOB,
  CHANNEL,
  FakeChatServer,
  host,
  iso,
  ME,
  newMessageEvent,
  NOW,
  OTHER_CHANNEL,
  SERVER,
  serverMessage,
  serverMessages,
  serverSocket,
  settle,
  testIdentity,
  useChannelTestState,
} from '../testing/channelTestKit';
import { act } from 'react';
import { describe, expect, it } from 'vitest';
import { getCachedMessages, listOutbox, upsertCachedMessages } from '../../foundation/localDb/localDb';
import { useAppStore } from '../../foundation/store/appStore';
import { channelKey, type ChatMessage } from '../../foundation/store/types';
import { useTestRoot } from '../../foundation/testing/testRoot';
import type { ChatMessages } from './chatMessagesTypes';
import { useChatMessages } from './useChatMessages';

useChannelTestState();

const identity = testIdentity();
const KEY = channelKey(SERVER, CHANNEL);
const OTHER_KEY = channelKey(SERVER, OTHER_CHANNEL);
const socketRef = { current: null as WebSocket | null };

let result: ChatMessages;

function Probe({ channelId }: { channelId: string }) {
  result = useChatMessages({ channelId, identity, serverUrl: SERVER, socketRef });
  return null;
}

const ids = (key = KEY) => (useAppStore.getState().messageCache[key]?.messages ?? []).map((m) => m.id);

describe('useChatMessages', () => {
  const view = useTestRoot();

  async function open(server: FakeChatServer, channelId = CHANNEL) {
    view.render(<Probe channelId={channelId} />);
    await settle();
    act(() => serverSocket().accept());
  }

  it('loads the newest page', async () => {
    const server = new FakeChatServer().install();
    server.messages = serverMessages(1, 150);
    await open(server);
    expect(result.isLoading).toBe(false);
    expect(result.messages.map((m) => m.id)).toEqual(serverMessages(51, 150).map((m) => m.id));
  });
});
