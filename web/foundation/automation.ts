// Test hooks for a program started with --automation: the WebDriver session reaches the page's
// own code through them (a user of the program never has them).
import { exposedForAutomation } from './automationRegistry';
import { friendActions } from './friends/useFriendActions';
import * as identityCrypto from './identity/identityCrypto';
import * as identityStorage from './identity/identityStorage';
import * as localDb from './localDb/localDb';
import * as outbox from './localDb/outbox';
import * as sendRoad from './localDb/sendChannelMessage';
import * as apiClient from './session/apiClient';
import * as endpoints from './session/endpoints';
import * as socketRegistry from './session/socketRegistry';
import * as userProfile from './session/userProfile';
import { notifyInBackground } from './sound/notifyInBackground';
import { playSound } from './sound/sounds';
import { useAppStore } from './store/appStore';
import { useDialogStore } from './store/dialogStore';

/** Epoch milliseconds of moments the benchmarks time (first frame with the channel list loaded). */
const marks: Record<string, number> = {};

function markChannelsShown(): void {
  const now = () => performance.timeOrigin + performance.now();
  const loaded = (state: ReturnType<typeof useAppStore.getState>) => {
    const url = state.activeServerUrl;
    return url !== null && (state.cache[url]?.channels.length ?? 0) > 0;
  };
  if (loaded(useAppStore.getState())) {
    marks['channels-shown'] = now();
    return;
  }
  const stop = useAppStore.subscribe((state) => {
    if (!loaded(state)) return;
    stop();
    requestAnimationFrame(() => {
      marks['channels-shown'] = now();
    });
  });
}

function automationHooks() {
  return {
    marks,
    identityCrypto,
    identityStorage,
    session: { ...apiClient, ...endpoints, ...socketRegistry, ...userProfile },
    notifyInBackground,
    playSound,
    useAppStore,
    useDialogStore,
    /** The identity context of the gate (identity and its actions), once the gate has passed. */
    identity: () => exposedForAutomation('identity'),
    /** The chat window's navigation (select a server or channel, history), once it is shown. */
    root: () => exposedForAutomation('root'),
    friendActions,
    /** The message cache, the outbox and the send road (the composer comes later). */
    messages: { ...localDb, ...outbox, ...sendRoad },
  };
}

export type AutomationHooks = ReturnType<typeof automationHooks>;

declare global {
  interface Window {
    __VOSTRAL_TEST__?: AutomationHooks;
  }
}

export function installAutomationHooks(): void {
  window.__VOSTRAL_TEST__ = automationHooks();
  markChannelsShown();
}
