// The state one host of the card, the menu and the dialogs keeps: the active member (kept after
// closing, so the card can leave where it was), the card's anchor, the menu's point and which
// dialog is open.

import { useCallback, useMemo, useState, type MouseEvent } from 'react';
import type { Rect } from './cardPlacement';
import type { InteractionTarget } from './moderationModel';
import type { RestrictionKey } from './restrictions';

export type MembershipDialog = 'kick' | 'ban' | 'voiceKick';

export interface InteractionState {
  target: InteractionTarget | null;
  cardOpen: boolean;
  anchor: Rect | null;
  menuAt: { x: number; y: number } | null;
  dialog: MembershipDialog | null;
  restriction: RestrictionKey | null;
}

export interface InteractionControls {
  state: InteractionState;
  openProfile(target: InteractionTarget, anchor?: Rect): void;
  onContextMenu(target: InteractionTarget, event: Pick<MouseEvent, 'preventDefault' | 'stopPropagation' | 'clientX' | 'clientY'>): void;
  /** Opens the card for the active member at the point the menu was opened. */
  profileFromMenu(): void;
  closeCard(): void;
  closeMenu(): void;
  /** `target` makes that member the active one first (a host whose dialogs open without a menu of its own). */
  openDialog(dialog: MembershipDialog, target?: InteractionTarget): void;
  openRestriction(key: RestrictionKey, target?: InteractionTarget): void;
  closeDialogs(): void;
}

const INITIAL: InteractionState = { target: null, cardOpen: false, anchor: null, menuAt: null, dialog: null, restriction: null };

export function useInteractionState(options: { keepCardOnMenu?: boolean } = {}): InteractionControls {
  const [state, setState] = useState<InteractionState>(INITIAL);
  const keepCard = options.keepCardOnMenu === true;

  const openProfile = useCallback((target: InteractionTarget, anchor?: Rect) => {
    setState((s) => ({ ...s, target, menuAt: null, anchor: anchor ?? null, cardOpen: true }));
  }, []);

  const onContextMenu = useCallback<InteractionControls['onContextMenu']>(
    (target, event) => {
      event.preventDefault();
      event.stopPropagation();
      const at = { x: event.clientX, y: event.clientY };
      setState((s) => ({ ...s, target, cardOpen: keepCard ? s.cardOpen : false, menuAt: at }));
    },
    [keepCard],
  );

  const profileFromMenu = useCallback(() => {
    setState((s) => {
      const at = s.menuAt;
      const anchor = at ? { left: at.x, top: at.y, right: at.x } : s.anchor;
      return { ...s, menuAt: null, anchor, cardOpen: true };
    });
  }, []);

  const closeCard = useCallback(() => setState((s) => (s.cardOpen ? { ...s, cardOpen: false } : s)), []);
  const closeMenu = useCallback(() => setState((s) => (s.menuAt ? { ...s, menuAt: null } : s)), []);
  // Opening a dialog closes whichever of the card and the menu it was opened from.
  const openDialog = useCallback(
    (dialog: MembershipDialog, target?: InteractionTarget) =>
      setState((s) => ({ ...s, target: target ?? s.target, cardOpen: false, menuAt: null, dialog })),
    [],
  );
  const openRestriction = useCallback(
    (restriction: RestrictionKey, target?: InteractionTarget) =>
      setState((s) => ({ ...s, target: target ?? s.target, cardOpen: false, menuAt: null, restriction })),
    [],
  );
  const closeDialogs = useCallback(() => setState((s) => ({ ...s, dialog: null, restriction: null })), []);

  return useMemo(
    () => ({ state, openProfile, onContextMenu, profileFromMenu, closeCard, closeMenu, openDialog, openRestriction, closeDialogs }),
    [state, openProfile, onContextMenu, profileFromMenu, closeCard, closeMenu, openDialog, openRestriction, closeDialogs],
  );
}
