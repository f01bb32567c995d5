// @vitest-environment happy-dom
// The minute report: while connected, the chat server hears every 60 s who is in the room, even
// when no arrival or departure told it, and hears nothing more once the user has left.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createVoiceHarness } from '../testing/voiceSessionHarness';
import { VOICE_STATE_REPORT_MS } from './voiceSession';

afterEach(() => {
  vi.useRealTimers();
});

/** Lets the reports the session sent without waiting reach the recorded server (no clock moves). */
async function settle() {
  for (let i = 0; i < 10; i++) await Promise.resolve();
}

/** Joins without moving the faked clock (the harness's own wait would move it). */
async function joined(h: ReturnType<typeof createVoiceHarness>, change: Parameters<typeof h.inputs>[0] = {}) {
  const rooms = h.rooms.length;
  h.session.setInputs(h.inputs(change));
  while (h.rooms.length === rooms || !h.session.getView().connected) await new Promise((done) => setTimeout(done, 0));
  await settle();
}

/** The minute reports the chat server received: "<server> <channel>: <participants>". */
function minuteReports(h: ReturnType<typeof createVoiceHarness>, from: number): string[] {
  return h.requests
    .slice(from)
    .filter((r) => r.method === 'POST' && r.path.endsWith('/voice-state'))
    .map((r) => {
      const body = r.body as { channelId: string; participants: string[] };
      return `${r.path.replace('/voice-state', '')} ${body.channelId}: ${body.participants.join(',')}`;
    });
}

describe('the voice-state report every minute', () => {
  it('tells the server who is in the room each minute, also after a report that failed', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    const h = createVoiceHarness({ remote: ['bob'] });
    await joined(h);
    const room = h.rooms[0]!;
    const from = h.requests.length;

    // Nothing before the minute is up.
    vi.advanceTimersByTime(VOICE_STATE_REPORT_MS - 1);
    await settle();
    expect(minuteReports(h, from)).toEqual([]);
    vi.advanceTimersByTime(1);
    await settle();
    expect(minuteReports(h, from)).toEqual(['http://127.0.0.1:4000 lounge: me,bob']);

    // cy came in without any event reaching the session; the next minute lists her anyway.
    room.remote = ['bob', 'cy'];
    // The server is unreachable for one report: the session carries on, the minute after reports again.
    const reach = h.deps.serverFetch;
    h.deps.serverFetch = () => () => Promise.reject(new TypeError('Failed to fetch'));
    vi.advanceTimersByTime(VOICE_STATE_REPORT_MS);
    await settle();
    h.deps.serverFetch = reach;
    room.remote = ['cy'];
    vi.advanceTimersByTime(VOICE_STATE_REPORT_MS);
    await settle();
    expect(minuteReports(h, from)).toEqual(['http://127.0.0.1:4000 lounge: me,bob', 'http://127.0.0.1:4000 lounge: me,cy']);
    expect(h.session.getView().connected).toBe(true);
    // The minute report only tells the server: the channel column's list was set at the join alone.
    expect(h.participantsChanges).toEqual([['lounge', ['me', 'bob']]]);
  });

  it.each([
    ['leaving', (h: ReturnType<typeof createVoiceHarness>) => h.session.leaveVoice()],
    [
      'an unexpected disconnect',
      async (h: ReturnType<typeof createVoiceHarness>) => h.rooms[0]!.emit({ type: 'disconnected', reason: 'SIGNAL_CLOSE' }),
    ],
  ])('stops with %s: no report lists the user afterwards', async (_name, end) => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    const h = createVoiceHarness({ remote: ['bob'] });
    await joined(h);
    await end(h);
    await settle();
    const ended = h.requests.length;
    vi.advanceTimersByTime(5 * VOICE_STATE_REPORT_MS);
    await settle();
    expect(minuteReports(h, ended)).toEqual([]);
  });

  it('after moving to another channel (on another server) only the new room is reported, once a minute', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    const h = createVoiceHarness({ remote: ['bob'] });
    await joined(h);
    // Half a minute into the old room: its timer, were it left running, would fire in 30 s.
    vi.advanceTimersByTime(VOICE_STATE_REPORT_MS / 2);
    await joined(h, { channelId: 'gaming', serverUrl: 'http://127.0.0.1:5000' });
    const moved = h.requests.length;
    h.rooms[1]!.remote = ['dee'];
    vi.advanceTimersByTime(VOICE_STATE_REPORT_MS - 1);
    await settle();
    expect(minuteReports(h, moved)).toEqual([]);
    vi.advanceTimersByTime(VOICE_STATE_REPORT_MS + 1);
    await settle();
    expect(minuteReports(h, moved)).toEqual(['http://127.0.0.1:5000 gaming: me,dee', 'http://127.0.0.1:5000 gaming: me,dee']);
  });
});
