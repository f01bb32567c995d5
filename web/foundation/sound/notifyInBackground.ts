import { isMentionSoundEnabled, playSound } from './sounds';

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
}: {
  title: string;
  body: string;
  serverUrl: string;
}): void {
  if (typeof document !== 'undefined' && document.visibilityState === 'visible') return;

  if (isMentionSoundEnabled()) playSound('mention');

  if (typeof Notification === 'undefined' || Notification.permission !== 'granted') return;
  try {
    const notification = new Notification(title, {
      body: anonymizeMentions(body),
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
