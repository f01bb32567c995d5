// The administration views the channel column opens from its header menu, each loaded when it is
// first opened.

import type {
  JoinRequestsSheetProps,
  ServerAdministration,
  ServerSettingsDialogProps,
} from '../conversations/channels/serverAdministration';
import { lazyUntilOpen, lazyView } from '../foundation/shell/lazyView';

export const SERVER_ADMINISTRATION: ServerAdministration = {
  JoinRequestsSheet: lazyUntilOpen<JoinRequestsSheetProps>(
    () => import('./joinRequests/JoinRequestsSheet').then((m) => m.JoinRequestsSheet),
    (props) => props.open,
  ),
  ServerSettingsDialog: lazyUntilOpen<ServerSettingsDialogProps>(
    () => import('./settings/ServerSettingsDialog').then((m) => m.ServerSettingsDialog),
    (props) => props.open,
  ),
  // Mounted only while open.
  EmojiManagerDialog: lazyView(() => import('./emojis/EmojiManagerDialog').then((m) => m.EmojiManagerDialog)),
};
