// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

type SoundsModule = typeof import('./sounds');

class FakeParam {
  value = 0;
  events: [kind: 'set' | 'ramp', value: number, time: number][] = [];
  setValueAtTime(value: number, time: number) {
    this.events.push(['set', value, time]);
  }
  linearRampToValueAtTime(value: number, time: number) {
    this.events.push(['ramp', value, time]);
  }
}

class FakeGain {
  gain = new FakeParam();
  target: unknown = null;
  connect(target: unknown) {
    this.target = target;
  }
}

class FakeOscillator {
  type = '';
  frequency = new FakeParam();
  target: unknown = null;
  startAt: number | null = null;
  stopAt: number | null = null;
  connect(target: unknown) {
    this.target = target;
  }
  start(time: number) {
    this.startAt = time;
  }
  stop(time: number) {
    this.stopAt = time;
  }
}

class FakeAudioContext {
  static created: FakeAudioContext[] = [];
  currentTime = 10;
  state: 'running' | 'suspended' | 'closed' = 'running';
  destination = { name: 'speakers' };
  oscillators: FakeOscillator[] = [];
  gains: FakeGain[] = [];
  resume = vi.fn(() => Promise.resolve());
  suspend = vi.fn(() => Promise.resolve());
  constructor() {
    FakeAudioContext.created.push(this);
  }
  createOscillator() {
    const oscillator = new FakeOscillator();
    this.oscillators.push(oscillator);
    return oscillator;
  }
  createGain() {
    const gain = new FakeGain();
    this.gains.push(gain);
    return gain;
  }
}

describe('sounds', () => {
  let sounds: SoundsModule;

  beforeEach(async () => {
    // The audio context lives as long as the module: a fresh module per test starts without one.
    vi.resetModules();
    FakeAudioContext.created = [];
    vi.stubGlobal('AudioContext', FakeAudioContext);
    localStorage.clear();
    sounds = await import('./sounds');
  });

  afterEach(() => {
    vi.unstubAllGlobals();
  });

  const context = () => FakeAudioContext.created[0]!;

  it('"selfJoin" plays its second note 0.0765 s after the first', () => {
    sounds.playSound('selfJoin');
    const [first, second] = context().oscillators;
    expect(first!.startAt).toBe(10);
    expect(second!.startAt! - first!.startAt!).toBeCloseTo(0.0765, 10);
  });

  it('each note rises to the peak in 0.01 s, falls to 0 at its end and stops 0.02 s later', () => {
    sounds.playTones([{ frequency: 300, duration: 0.2 }], 0.5);
    const ctx = context();
    const oscillator = ctx.oscillators[0]!;
    const gain = ctx.gains[0]!;
    expect(oscillator.type).toBe('sine');
    expect(oscillator.frequency.value).toBe(300);
    expect(oscillator.target).toBe(gain);
    expect(gain.target).toBe(ctx.destination);
    expect(gain.gain.events[0]).toEqual(['set', 0, 10]);
    expect(gain.gain.events[1]![0]).toBe('ramp');
    expect(gain.gain.events[1]![1]).toBe(0.5);
    expect(gain.gain.events[1]![2]).toBeCloseTo(10.01, 10);
    expect(gain.gain.events[2]![0]).toBe('ramp');
    expect(gain.gain.events[2]![1]).toBe(0);
    expect(gain.gain.events[2]![2]).toBeCloseTo(10.2, 10);
    expect(oscillator.startAt).toBe(10);
    expect(oscillator.stopAt).toBeCloseTo(10.22, 10);
  });

  it.each([
    ['selfJoin', [[440, 0.09], [660, 0.12]], 0.18],
    ['selfLeave', [[660, 0.09], [392, 0.14]], 0.18],
    ['participantJoin', [[880, 0.07]], 0.1],
    ['participantLeave', [[349, 0.08]], 0.1],
    ['screenShareStart', [[523, 0.07], [659, 0.07], [784, 0.11]], 0.14],
    ['screenShareStop', [[784, 0.07], [659, 0.07], [523, 0.11]], 0.14],
    ['mention', [[988, 0.06], [1319, 0.1]], 0.16],
    ['directMessage', [[784, 0.06], [659, 0.06], [880, 0.12]], 0.16],
    ['micOn', [[700, 0.05]], 0.12],
    ['micOff', [[350, 0.06]], 0.12],
    ['deafenOn', [[500, 0.05], [300, 0.06]], 0.12],
    ['deafenOff', [[500, 0.05], [750, 0.06]], 0.12],
  ] as const)('"%s" plays its notes at its gain', (cue, notes, peak) => {
    sounds.playSound(cue);
    const ctx = context();
    expect(ctx.oscillators.map((o) => o.frequency.value)).toEqual(notes.map(([f]) => f));
    let expectedStart = 10;
    notes.forEach(([, duration], i) => {
      const oscillator = ctx.oscillators[i]!;
      const ramps = ctx.gains[i]!.gain.events;
      expect(oscillator.startAt).toBeCloseTo(expectedStart, 10);
      expect(oscillator.stopAt).toBeCloseTo(expectedStart + duration + 0.02, 10);
      expect(ramps[1]![1]).toBe(peak);
      expect(ramps[2]![2]).toBeCloseTo(expectedStart + duration, 10);
      expectedStart += 0.85 * duration;
    });
  });

  it('a cue repeated within 400 ms plays once; other cues and later repeats play', () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    try {
      for (let i = 0; i < 1_000; i++) sounds.playSound('mention');
      sounds.playSound('directMessage');
      vi.setSystemTime(Date.now() + 400);
      sounds.playSound('mention');
      const played = context().oscillators.map((o) => o.frequency.value);
      expect(played).toEqual([988, 1319, 784, 659, 880, 988, 1319]);
    } finally {
      vi.useRealTimers();
    }
  });

  it('an unknown cue plays nothing', () => {
    sounds.playSound('fanfare' as never);
    expect(FakeAudioContext.created.flatMap((c) => c.oscillators)).toEqual([]);
  });

  it('without audio-context support nothing plays and nothing throws', () => {
    vi.unstubAllGlobals();
    vi.stubGlobal('AudioContext', undefined);
    expect(() => sounds.playSound('micOn')).not.toThrow();
    expect(FakeAudioContext.created).toEqual([]);
  });

  it('shares one context, and makes a new one once it is closed', () => {
    sounds.playSound('micOn');
    sounds.playSound('micOff');
    expect(FakeAudioContext.created).toHaveLength(1);
    context().state = 'closed';
    sounds.playSound('deafenOn');
    expect(FakeAudioContext.created).toHaveLength(2);
  });

  it('resumes a suspended context and ignores a refused resume', async () => {
    sounds.playSound('micOn');
    const ctx = context();
    ctx.state = 'suspended';
    ctx.resume.mockImplementation(() => Promise.reject(new Error('not allowed')));
    expect(() => sounds.playSound('micOff')).not.toThrow();
    expect(ctx.resume).toHaveBeenCalledTimes(1);
    await Promise.resolve();
  });

  it('suspends the context once the last cue has played, and a later cue resumes it', () => {
    vi.useFakeTimers();
    try {
      sounds.playSound('selfJoin');
      const ctx = context();
      // Another cue before the context was suspended keeps it running for its own notes: "micOn"
      // is one note of 0.05 s, its oscillator stops 0.02 s after it.
      vi.advanceTimersByTime(200);
      sounds.playSound('micOn');
      vi.advanceTimersByTime(50 + 20 + sounds.SUSPEND_AFTER_MS - 10);
      expect(ctx.suspend).not.toHaveBeenCalled();
      vi.advanceTimersByTime(20);
      expect(ctx.suspend).toHaveBeenCalledTimes(1);
      ctx.state = 'suspended';
      sounds.playSound('micOff');
      expect(ctx.resume).toHaveBeenCalledTimes(1);
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([
    [null, true],
    ['on', true],
    ['anything', true],
    ['off', false],
  ])('mention sound setting %s -> %s', (stored, enabled) => {
    if (stored !== null) localStorage.setItem('vostral-mention-sound', stored);
    expect(sounds.isMentionSoundEnabled()).toBe(enabled);
  });

  it('a storage error leaves the mention sound on', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    try {
      expect(sounds.isMentionSoundEnabled()).toBe(true);
    } finally {
      vi.restoreAllMocks();
    }
  });

  it('playDirectMessageSound follows the mention-sound setting', () => {
    sounds.playDirectMessageSound();
    expect(context().oscillators.map((o) => o.frequency.value)).toEqual([784, 659, 880]);
    localStorage.setItem('vostral-mention-sound', 'off');
    sounds.playDirectMessageSound();
    expect(context().oscillators).toHaveLength(3);
  });
});
