// What a member's name or picture hands a press or a right-click to: the window's one profile
// card and member menu. The moderation views provide it around the chat window; the message rows,
// mention chips and member rows use it. Without a provider (or inside a view that provides none)
// nothing is pressable.

import { createContext, useCallback, useContext, useEffect, useRef, type MouseEvent } from 'react';
import type { MemberDisplay } from './useMemberDisplay';

/** A member as the profile card and member menu are opened for: always by public key. */
export interface MemberTarget {
  publicKey: string;
  serverUrl: string;
  user: MemberDisplay;
}

/** A screen rectangle the profile card is placed beside. */
export interface AnchorRect {
  left: number;
  top: number;
  right: number;
  bottom: number;
  width: number;
  height: number;
}

export interface MemberInteractions {
  openProfile(target: MemberTarget, anchor?: AnchorRect): void;
  onContextMenu(target: MemberTarget, event: MouseEvent): void;
}

export const MemberInteractionContext = createContext<MemberInteractions | null>(null);

export function useMemberInteractions(): MemberInteractions | null {
  return useContext(MemberInteractionContext);
}

export interface BoundMemberInteraction {
  /** A provider is there and the member is resolved: a press will open something. */
  pressable: boolean;
  openProfile(anchor?: AnchorRect): void;
  onContextMenu(event: MouseEvent): void;
}

/**
 * The card and menu bound to one member. Both read the latest arguments when called and do
 * nothing while `user` is null (the member is not resolved) or no provider is there; the right
 * click then keeps the web view's own menu.
 */
export function useMemberInteraction(publicKey: string, serverUrl: string, user: MemberDisplay | null): BoundMemberInteraction {
  const interactions = useMemberInteractions();
  const latest = useRef({ interactions, publicKey, serverUrl, user });
  useEffect(() => {
    latest.current = { interactions, publicKey, serverUrl, user };
  });
  const openProfile = useCallback((anchor?: AnchorRect) => {
    const now = latest.current;
    if (now.interactions && now.user) now.interactions.openProfile({ publicKey: now.publicKey, serverUrl: now.serverUrl, user: now.user }, anchor);
  }, []);
  const onContextMenu = useCallback((event: MouseEvent) => {
    const now = latest.current;
    if (now.interactions && now.user) now.interactions.onContextMenu({ publicKey: now.publicKey, serverUrl: now.serverUrl, user: now.user }, event);
  }, []);
  return { pressable: interactions !== null && user !== null, openProfile, onContextMenu };
}
