// The ban and the timed restrictions: how long (for good, for a duration, until a date), an
// optional reason, and the request once the inputs make a valid time.

import { useState } from 'react';
import { COLOR } from '../../ui';
import { durationBody, pickerBounds, type DurationMode, type DurationUnit } from './banUntil';
import { INPUT_STYLE, LABEL_STYLE, ModerationModal, ReasonInput, type NamedTitle } from './ModerationModal';
import { postModeration, reasonField } from './moderationRequests';

export interface DurationDialogConfig {
  endpoint: string;
  title: NamedTitle;
  text: string;
  durationLabel: string;
  untilLabel: string;
  confirmLabel: string;
  busyLabel: string;
  fallback: string;
  allowPermanent: boolean;
  maxDurationMs: number | null;
  units: readonly DurationUnit[];
  defaults: { mode: DurationMode; value: string; unit: DurationUnit };
}

export interface DurationDialogProps {
  config: DurationDialogConfig;
  open: boolean;
  onClose(): void;
  serverUrl: string;
  targetPublicKey: string;
  onSuccess?: () => void;
}

const MODE_LABELS: Readonly<Record<DurationMode, string>> = {
  permanent: 'Permanent',
  duration: 'For a duration',
  date: 'Until date',
};

const UNIT_LABELS: Readonly<Record<DurationUnit, string>> = { hours: 'Hours', days: 'Days', weeks: 'Weeks' };

export function DurationDialog({ config, open, onClose, serverUrl, targetPublicKey, onSuccess }: DurationDialogProps) {
  const [mode, setMode] = useState<DurationMode>(config.defaults.mode);
  const [value, setValue] = useState(config.defaults.value);
  const [unit, setUnit] = useState<DurationUnit>(config.defaults.unit);
  const [date, setDate] = useState('');
  const [reason, setReason] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const reset = () => {
    setMode(config.defaults.mode);
    setValue(config.defaults.value);
    setUnit(config.defaults.unit);
    setDate('');
    setReason('');
    setError(null);
  };

  const dismiss = () => {
    reset();
    onClose();
  };

  const confirm = async () => {
    const timing = durationBody({ mode, value, unit, date }, Date.now(), {
      maxDurationMs: config.maxDurationMs,
      allowPermanent: config.allowPermanent,
    });
    if (!timing.ok) {
      setError(timing.error);
      return;
    }
    setError(null);
    setBusy(true);
    const body: Record<string, unknown> = { targetPublicKey, ...reasonField(reason), banType: timing.banType };
    if (timing.banUntil !== undefined) body.banUntil = timing.banUntil;
    const refusal = await postModeration(serverUrl, config.endpoint, body, config.fallback);
    setBusy(false);
    if (refusal !== null) {
      setError(refusal);
      return;
    }
    onSuccess?.();
    dismiss();
  };

  const modes: DurationMode[] = config.allowPermanent ? ['permanent', 'duration', 'date'] : ['duration', 'date'];
  const bounds = pickerBounds(Date.now(), config.maxDurationMs);

  return (
    <ModerationModal
      open={open}
      width={440}
      title={config.title}
      text={config.text}
      error={error}
      busy={busy}
      confirmLabel={config.confirmLabel}
      busyLabel={config.busyLabel}
      onCancel={dismiss}
      onConfirm={() => void confirm()}
    >
      <span style={LABEL_STYLE}>{config.durationLabel}</span>
      <div style={{ display: 'flex', gap: 6 }}>
        {modes.map((m) => (
          <button
            key={m}
            type="button"
            aria-pressed={mode === m}
            onClick={() => setMode(m)}
            style={{
              flex: 1,
              padding: '6px 8px',
              borderRadius: 6,
              border: `1px solid ${mode === m ? COLOR.red : COLOR.border}`,
              background: mode === m ? COLOR.red : 'transparent',
              color: mode === m ? '#fff' : COLOR.text,
              cursor: 'pointer',
              fontSize: 13,
            }}
          >
            {MODE_LABELS[m]}
          </button>
        ))}
      </div>
      {mode === 'duration' && (
        <div style={{ display: 'flex', gap: 8, marginTop: 10 }}>
          <input
            data-duration-value=""
            type="number"
            min={1}
            value={value}
            onChange={(event) => setValue(event.target.value)}
            style={{ ...INPUT_STYLE, flex: 1 }}
          />
          <select data-duration-unit="" value={unit} onChange={(event) => setUnit(event.target.value as DurationUnit)} style={{ ...INPUT_STYLE, width: 120 }}>
            {config.units.map((u) => (
              <option key={u} value={u}>
                {UNIT_LABELS[u]}
              </option>
            ))}
          </select>
        </div>
      )}
      {mode === 'date' && (
        <label style={LABEL_STYLE}>
          {config.untilLabel}
          <input
            data-duration-date=""
            type="datetime-local"
            value={date}
            min={bounds.min}
            max={bounds.max}
            onChange={(event) => setDate(event.target.value)}
            style={{ ...INPUT_STYLE, marginTop: 6, fontWeight: 400 }}
          />
        </label>
      )}
      <ReasonInput value={reason} onChange={setReason} />
    </ModerationModal>
  );
}
