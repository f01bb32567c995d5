import { MantineProvider } from '@mantine/core';
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChatMessage } from '../../../foundation/model';
import { resetStore } from '../../../foundation/testing/rootTestKit';
import { useTestRoot } from '../../../foundation/testing/testRoot';
import {
  ANN,
  chatMessage,
  conversation,
  fakeLayout,
  fixedHeightResizeObserver,
  ME,
  mountedIds,
  SERVER,
  viewer,
} from '../testing/timelineTestKit';
import { MessageList, type MessageListProps } from './MessageList';
import { MOUNT_CAP } from './mountWindow';

vi.mock('../../../foundation/identity/IdentityGate', () => ({ useIdentity: () => ({ identity: viewer }) }));
vi.mock('../../../foundation/root/useServerRoles', () => ({ useServerRoles: () => [] }));

// Rows measure 50 px, as the fake layout lays them out.
vi.stubGlobal('ResizeObserver', fixedHeightResizeObserver(50));

const range = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, index) => from + index);

describe('MessageList', () => {
  const view = useTestRoot();
  let props: MessageListProps;

  beforeEach(() => {
    vi.useFakeTimers();
    resetStore();
    props = {
      channelId: 'c1',
      messages: conversation(120),
      isLoading: false,
      serverUrl: SERVER,
      hasMoreHistory: true,
      isLoadingOlder: false,
      onFetchOlder: vi.fn(),
      onFetchNewer: vi.fn(),
    };
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  function show(changes: Partial<MessageListProps> = {}) {
    props = { ...props, ...changes };
    view.render(
      <MantineProvider>
        <MessageList {...props} />
      </MantineProvider>,
    );
  }
  const scroller = () => view.container.querySelector<HTMLElement>('[data-message-list]')!;
  const frames = () => act(() => vi.advanceTimersByTime(50));
  /** Lets the mounted rows reach their place: they come in a few a frame. */
  const settle = () => act(() => vi.advanceTimersByTime(1_000));
  /** Shows the list, lays it out and lets it settle at the end. */
  function showLaidOut(changes: Partial<MessageListProps> = {}) {
    show(changes);
    const layout = fakeLayout(scroller());
    settle();
    return layout;
  }
  function scrollTo(layout: ReturnType<typeof fakeLayout>, top: number) {
    act(() => vi.advanceTimersByTime(20));
    layout.scrollTo(top);
  }

  it('renders the newest 50 of 120 messages, the 71st first', () => {
    show();
    settle();
    const ids = mountedIds(view.container);
    expect(ids).toEqual(range(71, 120));
    expect(view.container.querySelector('[id^="message-row-"]')?.id).toBe('message-row-71');
  });

  it('lets older rows go once the view is back at the newest, the view keeping its distance from the end', () => {
    const onAtNewest = vi.fn(() => true);
    const layout = showLaidOut({ onAtNewest });
    const calls = onAtNewest.mock.calls.length;
    scrollTo(layout, 1_300);
    expect(onAtNewest).toHaveBeenCalledTimes(calls);
    // 50 px above the end counts as the newest; the channel then lets its 20 oldest rows go.
    scrollTo(layout, layout.scrollHeight - 600 - 50);
    expect(onAtNewest).toHaveBeenCalledTimes(calls + 1);
    show({ messages: props.messages.slice(20) });
    expect(layout.scrollTop).toBe(layout.scrollHeight - 600 - 50);
    settle();
    expect(mountedIds(view.container)).toEqual(range(71, 120));
  });

  it('never lets rows go while history is shown', () => {
    const onAtNewest = vi.fn(() => true);
    const layout = showLaidOut({ onAtNewest, viewingHistory: true });
    scrollTo(layout, layout.scrollHeight);
    expect(onAtNewest).not.toHaveBeenCalled();
  });

  it('renders every row of a small channel', () => {
    show({ messages: conversation(12) });
    expect(mountedIds(view.container)).toEqual(range(1, 12));
  });

  it('gives the first rendered row and each change of sender a header', () => {
    show({ messages: conversation(25) });
    const headed = [...view.container.querySelectorAll<HTMLElement>('[data-message-id]')]
      .filter((row) => row.querySelector('[data-sender-name]'))
      .map((row) => Number(row.dataset.messageId));
    expect(headed).toEqual([1, 11, 21]);
  });

  it('grows the window by 50 near the top, renders all 120 before asking for an older page, then asks', () => {
    const layout = showLaidOut();
    scrollTo(layout, 1_199);
    settle();
    expect(mountedIds(view.container)).toEqual(range(21, 120));
    scrollTo(layout, 0);
    settle();
    expect(mountedIds(view.container)).toEqual(range(1, 120));
    expect(props.onFetchOlder).not.toHaveBeenCalled();
    scrollTo(layout, 0);
    expect(props.onFetchOlder).toHaveBeenCalledTimes(1);
  });

  it('keeps the rows on screen still when the window grows above them', () => {
    const layout = showLaidOut();
    scrollTo(layout, 1_000);
    // 50 rows of 50 px came in above the view.
    expect(layout.scrollTop).toBe(3_500);
  });

  it('after an older page renders every loaded row, and the top row stays where it was', () => {
    const layout = showLaidOut({ messages: conversation(50).map((m) => ({ ...m, id: m.id + 100 })) });
    scrollTo(layout, 100);
    expect(props.onFetchOlder).toHaveBeenCalledTimes(1);
    const older = conversation(100).map((m) => ({ ...m, timestamp: new Date(Date.parse(m.timestamp) - 200 * 60_000).toISOString() }));
    show({ messages: [...older, ...props.messages] });
    expect(layout.scrollTop).toBe(100 + 100 * 50);
    settle();
    expect(mountedIds(view.container)).toHaveLength(150);
    expect(layout.scrollTop).toBe(100 + 100 * 50);
  });

  it('follows the end for the viewer\'s own new message even far from the bottom, not for someone else\'s', () => {
    const layout = showLaidOut();
    const end = layout.scrollHeight - 600;
    expect(layout.scrollTop).toBe(end);
    scrollTo(layout, 1_300);
    show({ messages: [...props.messages, chatMessage(121, { senderId: ANN })] });
    frames();
    expect(layout.scrollTop).toBe(1_300);
    show({ messages: [...props.messages, chatMessage(122, { senderId: ME })] });
    frames();
    expect(layout.scrollTop).toBe(layout.scrollHeight - 600);
  });

  it('follows the end for anyone\'s message while the view is at the bottom, but not while history is shown', () => {
    const layout = showLaidOut({ messages: conversation(20) });
    show({ messages: [...props.messages, chatMessage(21)] });
    frames();
    expect(layout.scrollTop).toBe(layout.scrollHeight - 600);
    const before = layout.scrollTop;
    show({ viewingHistory: true, messages: [...props.messages, chatMessage(22)] });
    frames();
    expect(layout.scrollTop).toBe(before);
  });

  it('asks for forward pages at the bottom only while history is shown', () => {
    const layout = showLaidOut();
    scrollTo(layout, layout.scrollHeight);
    expect(props.onFetchNewer).not.toHaveBeenCalled();
    show({ viewingHistory: true });
    scrollTo(layout, layout.scrollHeight - 600 - 80);
    expect(props.onFetchNewer).toHaveBeenCalledTimes(1);
    scrollTo(layout, layout.scrollHeight - 600 - 81);
    expect(props.onFetchNewer).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['loading', { isLoading: true }, null, 14],
    ['an empty channel', { messages: [] as ChatMessage[], hasMoreHistory: false }, null, 0],
    ['older history left', {}, '', 0],
    ['an older page loading', { isLoadingOlder: true }, 'spinner', 0],
    ['history ended', { hasMoreHistory: false }, 'This is the beginning of the conversation', 0],
  ])('top line and skeletons: %s', (_case, changes: Partial<MessageListProps>, topLine, skeletons) => {
    show(changes);
    const line = view.container.querySelector('[data-list-top]');
    if (topLine === null) expect(line).toBeNull();
    else if (topLine === 'spinner') expect(line?.querySelector('[role="progressbar"]')).not.toBeNull();
    else expect(line?.textContent).toBe(topLine);
    expect(view.container.querySelector('[data-skeleton-rows]')?.children.length ?? 0).toBe(skeletons);
  });

  it('starts again at 50 rows in another channel', () => {
    const layout = showLaidOut();
    scrollTo(layout, 0);
    settle();
    expect(mountedIds(view.container)).toHaveLength(100);
    show({ channelId: 'c2', messages: conversation(120).map((m) => ({ ...m, roomId: 'c2' })) });
    settle();
    expect(mountedIds(view.container)).toEqual(range(71, 120));
  });

  // Hundreds of rows are slow to draw in happy-dom.
  describe('with many rows rendered', { timeout: 30_000 }, () => {
    const long = conversation(1_000);

    /** 100 rows shown, then an older page of 900 arrives while the view is near the top. */
    function afterLongPaging() {
      const layout = showLaidOut({ messages: long.slice(900) });
      scrollTo(layout, 0);
      settle();
      scrollTo(layout, 100);
      expect(props.onFetchOlder).toHaveBeenCalledTimes(1);
      show({ messages: long });
      settle();
      return layout;
    }

    it(`mounts at most ${MOUNT_CAP} of them, standing the rest in at their measured height`, () => {
      const layout = afterLongPaging();
      const ids = mountedIds(view.container);
      expect(ids.length).toBeLessThanOrEqual(MOUNT_CAP);
      expect(view.container.querySelector('[data-spacer="above"]')).not.toBeNull();
      // The content keeps the height of every rendered row, and the row that was at the top is
      // still there, mounted.
      expect(layout.scrollHeight).toBe(44 + 1_000 * 50);
      expect(layout.scrollTop).toBe(100 + 900 * 50);
      expect(ids).toContain(901);
    });

    it('moves the mounted stretch with the view, keeping the content height, and back to the end', () => {
      const layout = afterLongPaging();
      for (let top = layout.scrollTop; top > 44 + 300 * 50; top -= 7_500) scrollTo(layout, top);
      const ids = mountedIds(view.container);
      expect(ids.length).toBeLessThanOrEqual(MOUNT_CAP);
      expect(ids[0]).toBeGreaterThan(1);
      expect(ids.at(-1)).toBeLessThan(1_000);
      expect(ids).toContain(Math.floor((layout.scrollTop - 44) / 50) + 1);
      expect(layout.scrollHeight).toBe(44 + 1_000 * 50);

      show({ messages: [...long, chatMessage(1_001, { senderId: ME })] });
      frames();
      expect(mountedIds(view.container).at(-1)).toBe(1_001);
      expect(layout.scrollTop).toBe(layout.scrollHeight - 600);
    });
  });
});
