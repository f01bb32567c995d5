/** Local-storage keys owned by the app store. */
export const PERSISTED_KEYS = {
  activeServerUrl: 'active-server-url',
  micEnabled: 'voice-mic-enabled',
  deafened: 'voice-deafened',
  appFont: 'app-font',
  sendOnEnter: 'send-on-enter',
  motionPreference: 'motion-preference',
  keyBindings: 'key-bindings',
  collapsedGroupIds: 'collapsed-group-ids',
  emojiCache: 'emoji-cache',
  friendsCache: 'friends-cache',
  /** Followed by the friend's public key. */
  dmHistoryPrefix: 'dm-history:',
} as const;
