import type { VoiceConnection } from '../../model';
import { readCacheSync, writeCache } from '../cache';
import { PERSISTED_KEYS } from '../persistedKeys';
import type { StoreSet } from './storeSet';

export interface VoiceSlice {
  voiceConnection: VoiceConnection | null;
  setVoiceConnection: (connection: VoiceConnection | null) => void;
  micDeviceId: string | null;
  setMicDeviceId: (id: string | null) => void;
  micEnabled: boolean;
  setMicEnabled: (flag: boolean) => void;
  deafened: boolean;
  setDeafened: (flag: boolean) => void;
}

export function createVoiceSlice(set: StoreSet<VoiceSlice>): VoiceSlice {
  return {
    voiceConnection: null,
    setVoiceConnection: (connection) => set(() => ({ voiceConnection: connection })),
    micDeviceId: null,
    setMicDeviceId: (id) => set(() => ({ micDeviceId: id })),
    micEnabled: readCacheSync(PERSISTED_KEYS.micEnabled) !== 'false',
    setMicEnabled: (flag) =>
      set(() => {
        writeCache(PERSISTED_KEYS.micEnabled, String(flag));
        return { micEnabled: flag };
      }),
    deafened: readCacheSync(PERSISTED_KEYS.deafened) === 'true',
    setDeafened: (flag) =>
      set(() => {
        writeCache(PERSISTED_KEYS.deafened, String(flag));
        return { deafened: flag };
      }),
  };
}
