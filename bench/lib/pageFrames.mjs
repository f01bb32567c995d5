// The page side of the benchmarks that time frames in the program: helpers installed in the page
// once and a runner for a script that uses them (as `B`, with the page's test hooks as `T`).
//
// A frame's time is the main thread's work for it: from the frame's start (the animation frame's
// time stamp) until a message posted from the frame's callback arrives, which is after the
// frame's style, layout and paint and after any work queued before it. The longest gap between
// two frames since `B.resetFrames()` (`B.longest`) also counts work done between frames.
import { inPage } from '../../tests/e2e/lib/vostral.mjs';

const PAGE_HELPERS = `
  if (!window.__benchPage) {
    const bench = { longest: 0, last: performance.now(), recording: null };
    const channel = new MessageChannel();
    const started = [];
    channel.port1.onmessage = () => {
      const frameStart = started.shift();
      if (bench.recording && frameStart !== undefined) bench.recording.work.push(performance.now() - frameStart);
    };
    const tick = (now) => {
      const gap = now - bench.last;
      bench.longest = Math.max(bench.longest, gap);
      if (bench.recording) bench.recording.gaps.push(gap);
      bench.last = now;
      started.push(now);
      channel.port2.postMessage(0);
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    bench.resetFrames = () => { bench.longest = 0; bench.last = performance.now(); };
    bench.record = () => { bench.recording = { gaps: [], work: [] }; };
    bench.stopRecording = () => { const taken = bench.recording; bench.recording = null; return taken; };
    bench.frame = () => new Promise((r) => requestAnimationFrame(() => r()));
    // Resolves with the epoch time of the frame after the one in which the test first holds: by
    // then that frame has been painted.
    bench.paintedWhen = (test, timeoutMs = 60000) => new Promise((resolve, reject) => {
      const begun = performance.now();
      const check = () => {
        if (test()) { requestAnimationFrame(() => resolve(performance.timeOrigin + performance.now())); return; }
        if (performance.now() - begun > timeoutMs) { reject(new Error('not painted in time')); return; }
        requestAnimationFrame(check);
      };
      check();
    });
    bench.list = () => document.querySelector('[data-message-list]');
    bench.mountedIds = () => [...(bench.list()?.querySelectorAll('[data-message-id]') ?? [])].map((r) => Number(r.dataset.messageId));
    bench.held = (key) => T.useAppStore.getState().messageCache[key]?.messages.length ?? 0;
    bench.atEnd = () => { const l = bench.list(); return !!l && l.scrollTop + l.clientHeight >= l.scrollHeight - 2; };
    window.__benchPage = bench;
  }
  const B = window.__benchPage;
`;

/** Runs `body` in the page beside the helpers; answers what it returns, or throws the page's error. */
export function page(session, body, args = []) {
  return inPage(session, PAGE_HELPERS + body, args).then(([status, value]) => {
    if (status !== 'ok') throw new Error(value);
    return value;
  });
}
