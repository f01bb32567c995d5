// The administration views the channel column opens from its header menu.

import type { ServerAdministration } from '../conversations/channels/serverAdministration';
import { EmojiManagerDialog } from './emojis/EmojiManagerDialog';
import { JoinRequestsSheet } from './joinRequests/JoinRequestsSheet';
import { ServerSettingsDialog } from './settings/ServerSettingsDialog';

export const SERVER_ADMINISTRATION: ServerAdministration = { JoinRequestsSheet, ServerSettingsDialog, EmojiManagerDialog };
