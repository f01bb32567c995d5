import { DEFAULT_MOTION_PREFERENCE, type MotionPreference } from '../../motion/motionConstants';
import { storedCollapsedGroupsSchema } from '../../schemas/serverState';
import { readCacheSync, writeCache } from '../cache';
import { DEFAULT_KEYBINDINGS, type KeyBindingMap } from '../keyBindings';
import { PERSISTED_KEYS } from '../persistedKeys';
import { readCheckedCopy, readJsonMap } from '../storedCopies';
import type { StoreSet } from './storeSet';

export interface SettingsSlice {
  appFont: string;
  setAppFont: (key: string) => void;
  sendOnEnter: boolean;
  setSendOnEnter: (flag: boolean) => void;
  motionPreference: MotionPreference;
  setMotionPreference: (preference: MotionPreference) => void;
  keyBindings: KeyBindingMap;
  setKeyBindings: (map: KeyBindingMap) => void;
  collapsedGroupIds: Record<string, string[]>;
  toggleGroupCollapsed: (serverUrl: string, groupId: string) => void;
  bottomPanelHeight: number;
  setBottomPanelHeight: (px: number) => void;
}

const DEFAULT_APP_FONT = 'inter';

function readMotionPreference(): MotionPreference {
  const text = readCacheSync(PERSISTED_KEYS.motionPreference);
  return text === 'smooth' || text === 'snappy' ? text : DEFAULT_MOTION_PREFERENCE;
}

export function createSettingsSlice(set: StoreSet<SettingsSlice>): SettingsSlice {
  return {
    appFont: readCacheSync(PERSISTED_KEYS.appFont) || DEFAULT_APP_FONT,
    setAppFont: (key) =>
      set(() => {
        writeCache(PERSISTED_KEYS.appFont, key);
        return { appFont: key };
      }),
    sendOnEnter: readCacheSync(PERSISTED_KEYS.sendOnEnter) === 'true',
    setSendOnEnter: (flag) =>
      set(() => {
        writeCache(PERSISTED_KEYS.sendOnEnter, String(flag));
        return { sendOnEnter: flag };
      }),
    motionPreference: readMotionPreference(),
    setMotionPreference: (preference) =>
      set(() => {
        writeCache(PERSISTED_KEYS.motionPreference, preference);
        return { motionPreference: preference };
      }),
    // A stored map is taken as it is: an action the user unbound must stay unbound, so the
    // defaults are never merged in.
    keyBindings: readJsonMap<KeyBindingMap>(PERSISTED_KEYS.keyBindings, DEFAULT_KEYBINDINGS),
    setKeyBindings: (map) =>
      set(() => {
        writeCache(PERSISTED_KEYS.keyBindings, JSON.stringify(map));
        return { keyBindings: map };
      }),
    collapsedGroupIds: readCheckedCopy(PERSISTED_KEYS.collapsedGroupIds, storedCollapsedGroupsSchema, {}),
    toggleGroupCollapsed: (serverUrl, groupId) =>
      set((s) => {
        const list = s.collapsedGroupIds[serverUrl] ?? [];
        const nextList = list.includes(groupId)
          ? list.filter((id) => id !== groupId)
          : [...list, groupId];
        const collapsedGroupIds = { ...s.collapsedGroupIds, [serverUrl]: nextList };
        writeCache(PERSISTED_KEYS.collapsedGroupIds, JSON.stringify(collapsedGroupIds));
        return { collapsedGroupIds };
      }),
    bottomPanelHeight: 0,
    setBottomPanelHeight: (px) => set(() => ({ bottomPanelHeight: px })),
  };
}
