// Banning a member from the server for good, for a while or until a date.

import { DurationDialog, type DurationDialogConfig } from './DurationDialog';
import type { KickDialogProps } from './KickDialog';

function banConfig(name: string): DurationDialogConfig {
  return {
    endpoint: '/admin/ban',
    title: { before: 'Ban ', name },
    text: 'Banned members cannot rejoin the server.',
    durationLabel: 'Ban Duration',
    untilLabel: 'Ban Until',
    confirmLabel: 'Ban Member',
    busyLabel: 'Banning…',
    fallback: 'Failed to ban member',
    allowPermanent: true,
    maxDurationMs: null,
    units: ['hours', 'days', 'weeks'],
    defaults: { mode: 'permanent', value: '7', unit: 'days' },
  };
}

export function BanDialog({ targetName, ...props }: KickDialogProps) {
  return <DurationDialog {...props} config={banConfig(targetName)} />;
}
