import type { ReactNode } from 'react';

/** A server's base roles, lowest first. */
export type BaseRoleName = 'owner' | 'admin' | 'member';

/** One entry of a drop-down or context menu. */
export interface MenuOption {
  label: string;
  onPress: () => void;
  /** Red text: the action removes or ends something. */
  destructive?: boolean;
  /** Drawn before the label. */
  icon?: ReactNode;
  /** Drop-down only: shown when the viewer holds any of these permissions. */
  minPermission?: string | readonly string[];
  /** Drop-down only: shown when the viewer's base role ranks at least this high. */
  minRole?: BaseRoleName;
}
