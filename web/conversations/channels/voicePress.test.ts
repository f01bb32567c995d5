import { describe, expect, it } from 'vitest';
import { voicePress } from './voicePress';

/** The actions of presses at the given times (milliseconds), starting from a row never pressed. */
function actionsAt(times: number[]): string[] {
  let last = 0;
  return times.map((now) => {
    const press = voicePress(last, now);
    last = press.lastPressAt;
    return press.action;
  });
}

describe('voice row presses', () => {
  it.each([
    { times: [10_000], actions: ['select'] },
    { times: [10_000, 10_300], actions: ['select', 'join'] },
    { times: [10_000, 10_400], actions: ['select', 'select'] },
    { times: [10_000, 10_349], actions: ['select', 'join'] },
    { times: [10_000, 10_350], actions: ['select', 'select'] },
    { times: [10_000, 10_100, 10_200], actions: ['select', 'join', 'select'] },
    { times: [10_000, 10_100, 10_200, 10_300], actions: ['select', 'join', 'select', 'join'] },
    { times: [10_000, 10_400, 10_700], actions: ['select', 'select', 'join'] },
  ])('presses at $times', ({ times, actions }) => {
    expect(actionsAt(times)).toEqual(actions);
  });
});
