// What a member row hands a press or a right-click to: the window's one profile card and member
// menu. The moderation views provide it; without them a member row is not pressable.

import { createContext, useContext, type MouseEvent } from 'react';
import type { MemberDisplay } from '../../messages/timeline/member/useMemberDisplay';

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
