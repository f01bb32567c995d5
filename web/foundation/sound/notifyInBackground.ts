import {
  createNotificationGate,
  NOTIFICATION_THREAD_INTERVAL_MS,
  NOTIFICATION_WINDOW_MS,
  NOTIFICATIONS_PER_WINDOW,
} from './rateLimit';
import { isMentionSoundEnabled, playSound } from './sounds';
import { boundedTextLine } from '../textBounds';

// A burst of mentions shows one notification per conversation and only a few overall; the
// unread marks still count every message.
function newNotificationGate() {
  return createNotificationGate(() => Date.now(), {
    threadIntervalMs: NOTIFICATION_THREAD_INTERVAL_MS,
    windowMs: NOTIFICATION_WINDOW_MS,
    maxPerWindow: NOTIFICATIONS_PER_WINDOW,
  });
}
let notificationGate = newNotificationGate();

/** Forgets the notifications shown so far; for tests, which each start from a quiet window. */
export function resetNotificationLimitsForTests(): void {
  notificationGate = newNotificationGate();
}

// A mention is written as "@" and the user's public key; a notification shows no raw keys.
const KEY_MENTION = /@[A-Za-z0-9_-]{32,}/g;

export function anonymizeMentions(body: string): string {
  return body.replace(KEY_MENTION, '@someone');
}

/** Sound and desktop notification for an event that happens while the window is in the background. */
export function notifyInBackground({
  title,
  body,
  serverUrl,
  thread,
}: {
  title: string;
  body: string;
  serverUrl: string;
  /** The conversation the event belongs to (a channel, a friend); the server when not given. */
  thread?: string;
}): void {
  if (typeof document !== 'undefined' && document.visibilityState === 'visible') return;

  // The cue has its own limit (one mention cue at a time).
  if (isMentionSoundEnabled()) playSound('mention');

  if (typeof Notification === 'undefined' || Notification.permission !== 'granted') return;
  if (!notificationGate.allow(`${serverUrl}\n${thread ?? ''}`)) return;
  try {
    const notification = new Notification(title, {
      body: anonymizeMentions(boundedTextLine(body)),
      icon: '/icon.png',
      // One notification per server: a newer one replaces the older.
      tag: `mention-${serverUrl}`,
    });
    notification.onclick = () => {
      window.focus();
      notification.close();
    };
  } catch {
    // Some engines expose Notification but refuse to construct it; the notification is skipped.
  }
}
