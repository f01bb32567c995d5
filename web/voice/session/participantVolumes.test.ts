// @vitest-environment happy-dom
import { describe, expect, it, vi } from 'vitest';
import { clampVolume, createParticipantVolumes, PARTICIPANT_VOLUMES_KEY, parseStoredVolumes, type VolumeStorage } from './participantVolumes';

function memoryStorage(initial: string | null = null): VolumeStorage & { text: string | null } {
  return {
    text: initial,
    getItem() {
      return this.text;
    },
    setItem(_key, value) {
      this.text = value;
    },
  };
}

describe('clampVolume', () => {
  it.each([
    [0, 0],
    [2.5, 2.5],
    [7, 5],
    [-1, 0],
    [Number.NaN, 1],
    [Infinity, 1],
    ['2', 1],
    [null, 1],
  ])('%s gives %s', (value, volume) => {
    expect(clampVolume(value)).toBe(volume);
  });
});

describe('parseStoredVolumes', () => {
  it.each([
    ['{"ann":0.5,"bob":7,"cy":"2","dee":null,"eve":1}', { ann: 0.5, bob: 5 }],
    ['{"ann":-3}', { ann: 0 }],
    ['[1,2]', {}],
    ['"text"', {}],
    ['not json', {}],
    [null, {}],
  ])('%s loads as %j', (text, expected) => {
    expect(Object.fromEntries(parseStoredVolumes(text))).toEqual(expected);
  });
});

describe('participant volumes', () => {
  it('stores only volumes other than 1 and tells every listener', () => {
    const storage = memoryStorage('{"ann":7,"bob":"2"}');
    const volumes = createParticipantVolumes(storage);
    const listener = vi.fn();
    volumes.subscribe(listener);
    expect([volumes.get('ann'), volumes.get('bob'), volumes.get('cy')]).toEqual([5, 1, 1]);

    volumes.set('cy', 0);
    volumes.set('ann', 1);
    expect(JSON.parse(storage.text!)).toEqual({ cy: 0 });
    volumes.set('cy', 'loud');
    expect(JSON.parse(storage.text!)).toEqual({});
    expect(listener).toHaveBeenCalledTimes(3);
  });

  it('keeps working when the storage refuses to read or write', () => {
    const storage: VolumeStorage = {
      getItem: () => {
        throw new Error('denied');
      },
      setItem: () => {
        throw new Error('full');
      },
    };
    const volumes = createParticipantVolumes(storage);
    volumes.set('ann', 2);
    expect(volumes.get('ann')).toBe(2);
    expect(PARTICIPANT_VOLUMES_KEY).toBe('vostral-participant-volumes');
  });
});
