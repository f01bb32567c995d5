// The chat window's one profile card and member menu: any member name or picture in the window
// opens them through `useUserInteraction`; member rows reach them through the member-row context.

import { createContext, useCallback, useContext, useEffect, useMemo, useRef, type MouseEvent, type ReactNode } from 'react';
import { useIdentity } from '../../foundation/identity/IdentityGate';
import { MemberInteractionContext, type MemberInteractions } from '../../messages/timeline/member/memberInteraction';
import type { Rect } from './cardPlacement';
import { InteractionLayer } from './InteractionLayer';
import type { InteractionTarget, InteractionUser } from './moderationModel';
import { useInteractionState } from './useInteractionState';

interface UserInteractionValue {
  openProfile(target: InteractionTarget, anchor?: Rect): void;
  onContextMenu(target: InteractionTarget, event: MouseEvent): void;
}

const UserInteractionContext = createContext<UserInteractionValue | null>(null);

export const OUTSIDE_PROVIDER_TEXT = 'useUserInteraction must be used within a UserInteractionProvider (mounted once in screen)';

export function UserInteractionProvider({ children }: { children?: ReactNode }) {
  const { identity } = useIdentity();
  const controls = useInteractionState();
  const { openProfile, onContextMenu } = controls;
  const value = useMemo<UserInteractionValue & MemberInteractions>(() => ({ openProfile, onContextMenu }), [openProfile, onContextMenu]);
  return (
    <UserInteractionContext.Provider value={value}>
      <MemberInteractionContext.Provider value={value}>
        {children}
        <InteractionLayer controls={controls} viewerKey={identity.publicKey} />
      </MemberInteractionContext.Provider>
    </UserInteractionContext.Provider>
  );
}

/** The card and menu for one member; both do nothing while `user` is null. */
export function useUserInteraction(publicKey: string, serverUrl: string, user: InteractionUser | null) {
  const value = useContext(UserInteractionContext);
  if (!value) throw new Error(OUTSIDE_PROVIDER_TEXT);
  const openProfile = useLatestCallback1((anchor?: Rect) => {
    if (user) value.openProfile({ publicKey, serverUrl, user }, anchor);
  });
  const onContextMenu = useLatestCallback1((event: MouseEvent) => {
    if (user) value.onContextMenu({ publicKey, serverUrl, user }, event);
  });
  return { openProfile, onContextMenu };
}

/** A stable function that calls the latest closure given, so callers read current arguments. */
function useLatestCallback1<A>(callback: (arg: A) => void): (arg: A) => void {
  const latest = useRef(callback);
  useEffect(() => {
    latest.current = callback;
  });
  return useCallback((arg: A) => latest.current(arg), []);
}
