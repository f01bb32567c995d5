// How loud each other participant plays on this device, kept in the web view's local storage.
// 1 is the default and is never stored, so the stored object lists only real choices.

export const PARTICIPANT_VOLUMES_KEY = 'vostral-participant-volumes';
export const MAX_VOLUME = 5;

/** A finite number clamped to 0..5; anything else is the default 1. */
export function clampVolume(value: unknown): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return 1;
  return Math.min(MAX_VOLUME, Math.max(0, value));
}

/** The stored text as a volume map: numeric entries clamped, everything else dropped. */
export function parseStoredVolumes(text: string | null): Map<string, number> {
  const volumes = new Map<string, number>();
  if (text === null) return volumes;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return volumes;
  }
  if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) return volumes;
  for (const [identity, value] of Object.entries(parsed as Record<string, unknown>)) {
    if (typeof value !== 'number' || !Number.isFinite(value)) continue;
    const volume = clampVolume(value);
    if (volume !== 1) volumes.set(identity, volume);
  }
  return volumes;
}

export interface VolumeStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

export interface ParticipantVolumes {
  get(identity: string): number;
  set(identity: string, value: unknown): void;
  subscribe(listener: () => void): () => void;
}

export function createParticipantVolumes(storage: VolumeStorage | null): ParticipantVolumes {
  let volumes: Map<string, number>;
  try {
    volumes = parseStoredVolumes(storage?.getItem(PARTICIPANT_VOLUMES_KEY) ?? null);
  } catch {
    volumes = new Map();
  }
  const listeners = new Set<() => void>();
  return {
    get: (identity) => volumes.get(identity) ?? 1,
    set(identity, value) {
      const volume = clampVolume(value);
      const next = new Map(volumes);
      if (volume === 1) next.delete(identity);
      else next.set(identity, volume);
      volumes = next;
      try {
        storage?.setItem(PARTICIPANT_VOLUMES_KEY, JSON.stringify(Object.fromEntries(volumes)));
      } catch {
        // A full or refused storage keeps the volume for this run only.
      }
      for (const listener of [...listeners]) listener();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
  };
}

function browserStorage(): VolumeStorage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

const volumes = createParticipantVolumes(browserStorage());

export const getParticipantVolume = (identity: string): number => volumes.get(identity);
export const setParticipantVolume = (identity: string, value: unknown): void => volumes.set(identity, value);
export const subscribeParticipantVolumes = (listener: () => void): (() => void) => volumes.subscribe(listener);
