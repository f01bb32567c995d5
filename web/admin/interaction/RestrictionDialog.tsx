// A voice ban, a chat ban or a timeout, as configured by its row of the restriction table.

import { DurationDialog, type DurationDialogConfig } from './DurationDialog';
import type { KickDialogProps } from './KickDialog';
import type { RestrictionAction } from './restrictions';

export function restrictionConfig(action: RestrictionAction, name: string): DurationDialogConfig {
  return {
    endpoint: action.endpoint,
    title: { before: `${action.title} `, name },
    text: action.description,
    durationLabel: 'Duration',
    untilLabel: 'Until',
    confirmLabel: action.confirmLabel,
    busyLabel: action.loadingLabel,
    fallback: 'Action failed',
    allowPermanent: action.allowPermanent,
    maxDurationMs: action.maxDurationMs,
    units: action.allowPermanent ? ['hours', 'days', 'weeks'] : ['hours', 'days'],
    defaults: { mode: action.allowPermanent ? 'permanent' : 'duration', value: '1', unit: 'hours' },
  };
}

export interface RestrictionDialogProps extends KickDialogProps {
  action: RestrictionAction;
  onSuccess(): void;
}

export function RestrictionDialog({ action, targetName, ...props }: RestrictionDialogProps) {
  return <DurationDialog {...props} config={restrictionConfig(action, targetName)} />;
}
