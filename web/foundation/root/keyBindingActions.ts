// What the keyboard shortcuts do, without the window listener: which bound action a key press
// names, and which channel the channel-navigation actions move to.

import {
  KEY_BINDING_ACTIONS,
  keyBindingFromEvent,
  keyBindingsEqual,
  type KeyBindingAction,
  type KeyBindingMap,
} from '../store/keyBindings';
import type { Channel, ChannelReadState } from '../model';

export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  /** AltGraph held: the key types a character on many layouts, so it is never a shortcut. */
  altGraph: boolean;
}

/**
 * The first action, in the editor's order, whose binding equals the press; null when none. A
 * binding without Ctrl or Alt (left in storage by an older version or written by hand) never
 * runs: it would take that key away from every text field in the window.
 */
export function actionForKeyPress(press: KeyPress, bindings: KeyBindingMap): KeyBindingAction | null {
  if (press.altGraph) return null;
  const binding = keyBindingFromEvent(press);
  if (!binding.ctrl && !binding.alt) return null;
  for (const { action } of KEY_BINDING_ACTIONS) {
    const bound = bindings[action];
    if (bound && keyBindingsEqual(bound, binding)) return action;
  }
  return null;
}

export type ChannelNavigationAction = 'channel:prev' | 'channel:next' | 'channel:nextUnread';

export function isChannelNavigationAction(action: KeyBindingAction): action is ChannelNavigationAction {
  return action === 'channel:prev' || action === 'channel:next' || action === 'channel:nextUnread';
}

/**
 * The channel a navigation action selects among the visible channels (in list order; voice
 * channels are skipped), or null when there is nothing to select.
 */
export function channelForNavigation(
  action: ChannelNavigationAction,
  visibleChannels: readonly Channel[],
  activeChannelId: string | null | undefined,
  readState: Readonly<Record<string, ChannelReadState>> | undefined,
  isMuted: (channelId: string) => boolean,
): Channel | null {
  const text = visibleChannels.filter((channel) => channel.type === 'text');

  if (action === 'channel:nextUnread') {
    const candidates = text.filter((channel) => !isMuted(channel.id));
    const at = candidates.findIndex((channel) => channel.id === activeChannelId);
    // After the active one, wrapping round and ending with the active one itself.
    const order = at < 0 ? candidates : [...candidates.slice(at + 1), ...candidates.slice(0, at + 1)];
    return order.find((channel) => readState?.[channel.id]?.unread === true) ?? null;
  }

  if (text.length === 0) return null;
  const at = text.findIndex((channel) => channel.id === activeChannelId);
  if (at < 0) return text[0];
  const step = action === 'channel:next' ? 1 : -1;
  return text[(at + step + text.length) % text.length];
}
