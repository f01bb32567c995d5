// The server's administration views that the channel column opens from its header menu. Each is
// built on its own; the column offers an entry only for the views it is given, so nothing that
// cannot open yet is ever shown.

import type { ComponentType } from 'react';

/** The section the server settings dialog opens at. */
export type ServerSettingsSection = 'roles' | 'integrations';

export interface JoinRequestsSheetProps {
  open: boolean;
  onClose(): void;
  serverUrl: string;
  serverName: string;
}

export interface ServerSettingsDialogProps {
  open: boolean;
  onClose(): void;
  serverUrl: string;
  firstSection: ServerSettingsSection;
}

/** Mounted only while open. */
export interface EmojiManagerDialogProps {
  serverUrl: string;
  onClose(): void;
}

/** The chat server's own update, as the update flow runs it. */
export interface ServerUpdateControl {
  updating: boolean;
  install(): void;
}

export interface ServerAdministration {
  JoinRequestsSheet?: ComponentType<JoinRequestsSheetProps>;
  ServerSettingsDialog?: ComponentType<ServerSettingsDialogProps>;
  EmojiManagerDialog?: ComponentType<EmojiManagerDialogProps>;
  serverUpdate?: ServerUpdateControl;
}
