// The bug-report sheet: a title and at least one of description, behaviour and steps, sent with
// the user's name, the program's version and the platform to the maker's bug-report service.
// What is typed is kept as a draft after every keystroke; only a filed report empties it.

import { useEffect, useRef, useState, type CSSProperties, type ReactNode } from 'react';
import type { Identity } from '../../foundation/model';
import { openExternalUrl } from '../../messages/media/externalLinks';
import { ModalSheet } from '../../foundation/overlay/ModalSheet';
import { COLOR, useHover } from '../../ui';
import {
  bugReportBody,
  bugReportHint,
  canSubmitBugReport,
  editBugReportDraft,
  EMPTY_BUG_REPORT_DRAFT,
  loadBugReportDraft,
  saveBugReportDraft,
  type BugReportDraft,
  type BugReportTextField,
} from './bugReportRules';
import { failureMessage, submitBugReport } from './bugReportService';

export interface BugReportDialogProps {
  showReportBug: boolean;
  setShowReportBug(show: boolean): void;
  identity: Pick<Identity, 'username'>;
  appVersion: string;
}

const FIELD: CSSProperties = {
  width: '100%',
  boxSizing: 'border-box',
  padding: '6px 8px',
  border: `1px solid ${COLOR.border}`,
  borderRadius: 6,
  background: COLOR.raised,
  color: COLOR.text,
  font: 'inherit',
};

const AREA: CSSProperties = { ...FIELD, minHeight: 110, resize: 'vertical' };

const BUTTON: CSSProperties = {
  padding: '8px 14px',
  border: `1px solid ${COLOR.border}`,
  borderRadius: 6,
  background: 'transparent',
  color: COLOR.text,
  cursor: 'pointer',
  font: 'inherit',
};

const HIGHLIGHTED: CSSProperties = { ...BUTTON, border: 'none', background: COLOR.primary, color: '#fff' };

function Field({ label, name, children }: { label: string; name: string; children: ReactNode }) {
  return (
    <label data-bug-report-field={name} style={{ display: 'flex', flexDirection: 'column', gap: 4 }}>
      <span style={{ fontSize: 12, color: COLOR.muted }}>{label}</span>
      {children}
    </label>
  );
}

/** Explains, on hover, why the submit button is disabled; opens upwards from its left edge. */
function HintTooltip({ hint, children }: { hint: string | null; children: ReactNode }) {
  const [hovered, hover] = useHover();
  return (
    <span
      style={{ position: 'relative', display: 'flex', flex: 1 }}
      {...hover}
    >
      {children}
      {hint && hovered && (
        <span
          role="tooltip"
          style={{
            position: 'absolute',
            left: 0,
            bottom: 'calc(100% + 6px)',
            padding: '4px 8px',
            borderRadius: 4,
            background: COLOR.raisedHover,
            color: COLOR.text,
            fontSize: 12,
            whiteSpace: 'nowrap',
            pointerEvents: 'none',
          }}
        >
          {hint}
        </span>
      )}
    </span>
  );
}

export function BugReportDialog({ showReportBug, setShowReportBug, identity, appVersion }: BugReportDialogProps) {
  const [draft, setDraft] = useState<BugReportDraft>(EMPTY_BUG_REPORT_DRAFT);
  const [loaded, setLoaded] = useState(false);
  const [submitting, setSubmitting] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [issueUrl, setIssueUrl] = useState<string | null>(null);
  const openRef = useRef(showReportBug);
  openRef.current = showReportBug;

  useEffect(() => {
    if (!showReportBug || loaded) return undefined;
    let current = true;
    void loadBugReportDraft().then((stored) => {
      if (!current || !openRef.current) return;
      setDraft({ ...stored, reporterName: identity.username });
      setLoaded(true);
      setError(null);
      setIssueUrl(null);
    });
    return () => {
      current = false;
    };
  }, [showReportBug, loaded, identity.username]);

  const close = () => {
    setShowReportBug(false);
    setLoaded(false);
  };

  const edit = (field: BugReportTextField, value: string) => {
    const next = editBugReportDraft(draft, field, value, submitting);
    if (next === draft) return;
    setDraft(next);
    saveBugReportDraft(next);
  };

  const hint = bugReportHint(draft);
  const ready = canSubmitBugReport(draft, submitting);

  const submit = async () => {
    if (!canSubmitBugReport(draft, submitting)) return;
    setSubmitting(true);
    setError(null);
    try {
      const url = await submitBugReport(bugReportBody(draft, appVersion));
      saveBugReportDraft(EMPTY_BUG_REPORT_DRAFT);
      setDraft(EMPTY_BUG_REPORT_DRAFT);
      setIssueUrl(url);
    } catch (failure) {
      setError(failureMessage(failure));
    } finally {
      setSubmitting(false);
    }
  };

  const text = (field: BugReportTextField, placeholder: string, multiline: boolean, autoFocus = false) => {
    const common = {
      value: draft[field],
      placeholder,
      readOnly: submitting,
      'data-bug-report-input': field,
    };
    return multiline ? (
      <textarea {...common} style={AREA} onChange={(event) => edit(field, event.target.value)} />
    ) : (
      <input {...common} type="text" autoFocus={autoFocus} style={FIELD} onChange={(event) => edit(field, event.target.value)} />
    );
  };

  return (
    <ModalSheet open={showReportBug} onDismiss={close} height={1} label="Report a Bug">
      <div style={{ display: 'flex', flexDirection: 'column', gap: 16, height: '100%', padding: 8, boxSizing: 'border-box' }}>
        <div style={{ fontSize: 22, fontWeight: 700 }}>Report a Bug</div>
        {issueUrl ? (
          <div data-bug-report-thanks="" style={{ display: 'flex', flexDirection: 'column', alignItems: 'center', gap: 14, marginTop: 24 }}>
            <div style={{ fontWeight: 600 }}>Thanks — your report was filed!</div>
            <button
              type="button"
              onClick={() => void openExternalUrl(issueUrl).catch(() => {})}
              style={{ border: 'none', background: 'transparent', padding: 0, color: COLOR.blue, textDecoration: 'underline', cursor: 'pointer', font: 'inherit' }}
            >
              View issue
            </button>
            <button type="button" onClick={close} style={HIGHLIGHTED}>
              Done
            </button>
          </div>
        ) : (
          <>
            <div style={{ flex: 1, minHeight: 0, overflowY: 'auto', display: 'flex', flexDirection: 'column', gap: 12 }}>
              <Field label="Title" name="title">
                {text('title', 'Short summary of the bug', false, true)}
              </Field>
              <Field label="Your Name" name="reporterName">
                <input type="text" value={draft.reporterName} disabled tabIndex={-1} readOnly style={{ ...FIELD, color: COLOR.muted }} />
              </Field>
              <Field label="Description" name="description">
                {text('description', 'Describe the bug in detail', true)}
              </Field>
              <Field label="Behaviour" name="behaviour">
                {text('behaviour', 'Expected vs. actual behaviour', true)}
              </Field>
              <Field label="Steps to Reproduce" name="reproduction">
                {text('reproduction', '1. ...\n2. ...\n3. ...', true)}
              </Field>
              <div data-bug-report-version="" style={{ display: 'flex', justifyContent: 'space-between', fontSize: 13, color: COLOR.muted }}>
                <span>Version</span>
                <span style={{ fontWeight: 600, color: COLOR.text }}>{appVersion || '—'}</span>
              </div>
            </div>
            {error && (
              <div data-bug-report-error="" style={{ color: COLOR.red, fontSize: 13 }}>
                {error}
              </div>
            )}
            <div style={{ display: 'flex', gap: 8 }}>
              <HintTooltip hint={submitting ? null : hint}>
                <button
                  type="button"
                  data-bug-report-submit=""
                  disabled={!ready && !submitting}
                  aria-busy={submitting}
                  onClick={() => void submit()}
                  style={{ ...HIGHLIGHTED, flex: 1, opacity: ready || submitting ? 1 : 0.5, cursor: ready ? 'pointer' : 'default' }}
                >
                  {submitting ? 'Submitting...' : 'Submit Report'}
                </button>
              </HintTooltip>
              <button type="button" onClick={close} style={BUTTON}>
                Cancel
              </button>
            </div>
          </>
        )}
      </div>
    </ModalSheet>
  );
}
