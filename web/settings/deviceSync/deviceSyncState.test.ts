import { describe, expect, it } from 'vitest';
import { deviceSyncReducer, deviceSyncView, initialDeviceSyncState, type DeviceSyncAction, type DeviceSyncState } from './deviceSyncState';

const run = (actions: DeviceSyncAction<string>[]): DeviceSyncState<string> =>
  actions.reduce(deviceSyncReducer<string>, initialDeviceSyncState<string>());
const ready: DeviceSyncAction<string> = { type: 'ready', image: 'qr', code: 'ABCDEFGH' };
const ticks = (n: number): DeviceSyncAction<string>[] => Array.from({ length: n }, () => ({ type: 'tick' }));

describe('device sync state', () => {
  it.each([
    ['before any code (also right after reopening)', [], 'making', 0],
    ['a code just made', [ready], 'code', 120],
    ['after 119 ticks', [ready, ...ticks(119)], 'code', 1],
    ['after 120 ticks', [ready, ...ticks(120)], 'expired', 0],
    ['a new code after expiry', [ready, ...ticks(120), { type: 'start' }, ready], 'code', 120],
    ['making again after expiry', [ready, ...ticks(120), { type: 'start' }], 'making', 0],
    ['a failure', [{ type: 'failed', message: 'no' }], 'error', 0],
    ['closed with a code shown', [ready, { type: 'close' }], 'making', 0],
  ] as const)('%s', (_name, actions, view, secondsLeft) => {
    const state = run([...actions]);
    expect(deviceSyncView(state)).toBe(view);
    expect(state.secondsLeft).toBe(secondsLeft);
    if (view !== 'code') expect(state.code).toBeNull();
  });
});
