// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { RecordingSocket } from '../testing/composerTestKit';
import { TypingNotices } from './typingNotices';

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

/** Changes at the given times (ms from the start, in channel "c" unless named); the notice times. */
function noticeTimes(changes: readonly (number | [number, string])[]): [number, string][] {
  const socket = new RecordingSocket();
  const notices = new TypingNotices();
  const sentAt: [number, string][] = [];
  let now = 0;
  for (const change of changes) {
    const [at, channel] = typeof change === 'number' ? [change, 'c'] : change;
    vi.advanceTimersByTime(at - now);
    now = at;
    const before = socket.sent.length;
    notices.changed(socket, 'robin', channel);
    if (socket.sent.length > before) sentAt.push([at, channel]);
  }
  notices.dispose();
  return sentAt;
}

describe('TypingNotices', () => {
  it.each<[string, (number | [number, string])[], [number, string][]]>([
    ['two quick changes send one notice', [0, 100], [[0, 'c']]],
    ['a change 2.1 s after the last sends another', [0, 100, 2200], [[0, 'c'], [2200, 'c']]],
    // Receivers drop the line 2.5 s after a notice: steady typing must renew it.
    ['steady typing sends one every 2 s', [0, 500, 1000, 1500, 2000, 2500, 3000, 3500, 4000, 4500], [[0, 'c'], [2000, 'c'], [4000, 'c']]],
    ['a change in another channel sends at once', [0, [300, 'd'], [400, 'd']], [[0, 'c'], [300, 'd']]],
  ])('%s', (_case, changes, expected) => {
    expect(noticeTimes(changes)).toEqual(expected);
  });

  it('sends the user name and the channel, and nothing while the socket is missing or not open', () => {
    const socket = new RecordingSocket();
    const notices = new TypingNotices();
    notices.changed(null, 'robin', 'c');
    socket.readyState = 0;
    notices.changed(socket, 'robin', 'c');
    expect(socket.sent).toEqual([]);
    socket.readyState = 1;
    notices.changed(socket, 'robin', 'c');
    expect(socket.typingNotices()).toEqual([{ type: 'TYPING', username: 'robin', channelId: 'c' }]);
    notices.dispose();
  });
});
