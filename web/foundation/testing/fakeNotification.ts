// A stand-in for the platform's Notification, and a way to set whether the page is visible, for
// the tests of the background notices.

import { vi } from 'vitest';
import { resetNotificationLimitsForTests } from '../sound/notifyInBackground';

/** Records every notification shown; the permission is whatever the test sets. */
export class FakeNotification {
  static permission: NotificationPermission = 'granted';
  static shown: FakeNotification[] = [];
  onclick: (() => void) | null = null;
  close = vi.fn();
  constructor(
    public title: string,
    public options: NotificationOptions,
  ) {
    FakeNotification.shown.push(this);
  }
}

/** Installs the fake as the global Notification, permission granted and nothing shown yet. */
export function installFakeNotification(): void {
  FakeNotification.permission = 'granted';
  FakeNotification.shown = [];
  resetNotificationLimitsForTests();
  vi.stubGlobal('Notification', FakeNotification);
}

export function setVisibility(state: DocumentVisibilityState): void {
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => state });
}
