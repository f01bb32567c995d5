// The window's keyboard shortcuts. They are off while the key-binding editor is open, so that
// the keys pressed there are recorded instead of acted on.

import { useEffect, useLayoutEffect, useRef } from 'react';
import { useAppStore } from '../store/appStore';
import { useDialogStore } from '../store/dialogStore';
import type { KeyBindingAction } from '../store/keyBindings';
import type { Channel, ChannelReadState } from '../model';
import { actionForKeyPress, channelForNavigation, isChannelNavigationAction } from './keyBindingActions';

export interface KeyBindingTargets {
  /** The visible channels in list order. */
  visibleChannels: readonly Channel[];
  activeChannelId: string | null;
  readState: Readonly<Record<string, ChannelReadState>> | undefined;
  isMuted(channelId: string): boolean;
  selectChannel(channel: Channel): void;
  goBack(): void;
  goForward(): void;
  toggleLastServer(): void;
}

/** Runs one bound action. */
export function runKeyBindingAction(action: KeyBindingAction, targets: KeyBindingTargets): void {
  if (isChannelNavigationAction(action)) {
    const channel = channelForNavigation(
      action,
      targets.visibleChannels,
      targets.activeChannelId,
      targets.readState,
      targets.isMuted,
    );
    if (channel) targets.selectChannel(channel);
    return;
  }
  if (action === 'history:back') targets.goBack();
  else if (action === 'history:forward') targets.goForward();
  else if (action === 'nav:toggleLastServer') targets.toggleLastServer();
}

export function useKeyBindingActions(targets: KeyBindingTargets): void {
  const keyConfigOpen = useDialogStore((s) => s.showKeyConfig);
  const latest = useRef(targets);
  useLayoutEffect(() => {
    latest.current = targets;
  });

  useEffect(() => {
    if (keyConfigOpen) return undefined;
    const onKeyDown = (event: KeyboardEvent) => {
      const action = actionForKeyPress(
        {
          key: event.key,
          ctrlKey: event.ctrlKey,
          metaKey: event.metaKey,
          altKey: event.altKey,
          shiftKey: event.shiftKey,
          altGraph: typeof event.getModifierState === 'function' && event.getModifierState('AltGraph'),
        },
        useAppStore.getState().keyBindings,
      );
      if (action === null) return;
      event.preventDefault();
      runKeyBindingAction(action, latest.current);
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [keyConfigOpen]);
}
