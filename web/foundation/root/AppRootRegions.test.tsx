import { MantineProvider } from '@mantine/core';
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { exposedForAutomation } from '../automationRegistry';
import { REGION_FAILED_TEXT } from '../shell/RegionBoundary';
import { useAppStore } from '../store/appStore';
import type { ServerEntry } from '../model';
import { prepareRoot, tearDownRoot, testIdentityContext } from '../testing/appRootTestKit';
import { fakeServer, flush } from '../testing/rootTestKit';
import { useTestRoot } from '../testing/testRoot';
import { AppRoot, type RootAutomation } from './AppRoot';
import { RootSlotsProvider, type ChatViewSlotProps, type RootSlots } from './rootSlots';

const api = vi.hoisted(() => ({ authedFetch: vi.fn() }));
vi.mock('../session/apiClient', async (original) => ({
  ...(await original<typeof import('../session/apiClient')>()),
  authedFetch: api.authedFetch,
}));

const identityMock = vi.hoisted(() => ({ value: null as unknown }));
vi.mock('../identity/IdentityGate', () => ({ useIdentity: () => identityMock.value }));

const A = 'https://a.example';
const ALPHA: ServerEntry = { id: 'ida', name: 'Alpha', url: A };
const channels = [
  { id: 'c1', name: 'general', type: 'text', groupId: 'g1', position: 0 },
  { id: 'c2', name: 'random', type: 'text', groupId: 'g1', position: 1 },
];

const faults = { chatView: new Set<string>(), memberList: false };

function ChatView({ channelId }: ChatViewSlotProps) {
  if (faults.chatView.has(channelId)) throw new Error(`cannot draw ${channelId}`);
  return <div data-pane={channelId} />;
}

function MemberList() {
  if (faults.memberList) throw new Error('cannot draw the members');
  return <div data-members="" />;
}

const slots: Partial<RootSlots> = {
  chatView: ChatView,
  memberList: MemberList,
  serverSidebar: ({ channels: listed }) => <div data-column={listed.map((c) => c.id).join(',')} />,
};

beforeEach(() => {
  const server = fakeServer({ 'GET /channels': channels, 'GET /channel-groups': [{ id: 'g1', name: 'Text', position: 0 }], 'GET /me/read-state': {} });
  prepareRoot({ [A]: 'tok' }, server, api.authedFetch);
  faults.chatView = new Set(['c1']);
  faults.memberList = true;
  identityMock.value = testIdentityContext([ALPHA]);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

afterEach(() => {
  tearDownRoot();
  vi.restoreAllMocks();
});

describe('the chat window with a failing region', () => {
  const view = useTestRoot();
  const failed = () => [...document.querySelectorAll('[data-region-error]')].map((el) => el.getAttribute('data-region-error'));

  it('shows the failure in that region only, draws it anew for another channel and on "Try again"', async () => {
    useAppStore.getState().setActiveServerUrl(A);
    view.render(
      <MantineProvider>
        <RootSlotsProvider value={slots as RootSlots}>
          <AppRoot />
        </RootSlotsProvider>
      </MantineProvider>,
    );
    await act(() => flush(30));

    expect(failed().sort()).toEqual(['chat-view', 'member-list']);
    expect(document.querySelector('[data-region-error="chat-view"]')?.textContent).toContain(REGION_FAILED_TEXT);
    // Everything around the failed regions is still drawn.
    expect(document.querySelector('nav[aria-label="Servers"]')).not.toBeNull();
    expect(document.querySelector('[data-column]')?.getAttribute('data-column')).toBe('c1,c2');
    expect(document.querySelector('header')?.textContent).toContain('# general');

    act(() => (exposedForAutomation('root') as RootAutomation).selectChannel('c2'));
    expect(document.querySelector('[data-pane]')?.getAttribute('data-pane')).toBe('c2');
    expect(failed()).toEqual(['member-list']);

    faults.memberList = false;
    act(() => document.querySelector<HTMLButtonElement>('[data-region-error="member-list"] button')!.click());
    expect(failed()).toEqual([]);
    expect(document.querySelector('[data-members]')).not.toBeNull();
  });
});
