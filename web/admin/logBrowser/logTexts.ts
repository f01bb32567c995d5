// The Log Browser's own texts.

export const LOG_TEXTS = {
  title: 'Vostral — Log Browser',
  server: 'Server',
  noServers: 'No servers added yet.',
  noneAdmitted: "No servers where you hold Access Log Browser — it's an owner-delegated permission, not granted by default.",
  pickServer: 'Pick a server.',
  nothingToBrowse: 'Nothing to browse.',
  tabs: { all: 'All', timeline: 'Timeline', messages: 'Messages', files: 'Files' },
  clear: 'Clear',
  filterPlaceholder: "Filter, e.g. activityName = 'kick' AND timestamp > '2026-01-01'",
  allChannels: 'All channels',
  allUsers: 'All users',
  forbidden: 'You need the Access Log Browser permission on this server to see this.',
  loadMore: 'Load more',
  loading: 'Loading…',
  emptyTimeline: 'Nothing logged yet.',
  emptyMessages: 'No messages match.',
  emptyFiles: 'No files match.',
  emptyAll: 'Nothing to show.',
  loadFailed: 'Could not load the log.',
  moreFailed: 'Could not load more entries.',
  preview: 'Preview',
} as const;

export type LogTab = keyof typeof LOG_TEXTS.tabs;
export const LOG_TABS: readonly LogTab[] = ['all', 'timeline', 'messages', 'files'];
