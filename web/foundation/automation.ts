// Test hooks for a program started with --automation: the WebDriver session reaches the page's
// own code through them (a user of the program never has them).
import * as identityCrypto from './identity/identityCrypto';
import { notifyInBackground } from './sound/notifyInBackground';
import { playSound } from './sound/sounds';
import { useAppStore } from './store/appStore';
import { useDialogStore } from './store/dialogStore';

export interface AutomationHooks {
  identityCrypto: typeof identityCrypto;
  notifyInBackground: typeof notifyInBackground;
  playSound: typeof playSound;
  useAppStore: typeof useAppStore;
  useDialogStore: typeof useDialogStore;
}

declare global {
  interface Window {
    __VOSTRAL_TEST__?: AutomationHooks;
  }
}

export function installAutomationHooks(): void {
  window.__VOSTRAL_TEST__ = { identityCrypto, notifyInBackground, playSound, useAppStore, useDialogStore };
}
