// The server settings dialog: a navigation column of the sections the viewer may see and the
// chosen section beside it.

import { IconX } from '@tabler/icons-react';
import { useEffect, useState } from 'react';
import { createPortal } from 'react-dom';
import { useLayer } from '../../foundation/overlay/layerStack';
import { useMyPermissionSet } from '../../foundation/store/useMyPermissionSet';
import { COLOR } from '../../ui';
import { adminRequest } from '../common/adminRequests';
import { SECTION_VIEWS, UnavailableSection } from './sectionViews';
import { readServerSettings } from './serverSettingsModel';
import { currentSettingsSection, sectionLabel, visibleSettingsSections, type SettingsSectionId } from './settingsSections';

export const DIALOG_TEXTS = {
  heading: 'Server Settings',
  version: 'Server version',
  noAccess: 'You don’t have access to any server settings.',
  close: 'Close',
} as const;

export interface ServerSettingsDialogProps {
  open: boolean;
  onClose(): void;
  serverUrl: string;
  firstSection?: SettingsSectionId;
}

export function ServerSettingsDialog({ open, onClose, serverUrl, firstSection = 'integrations' }: ServerSettingsDialogProps) {
  const [chosen, setChosen] = useState<SettingsSectionId>(firstSection);
  const [version, setVersion] = useState<string | null>(null);
  const permissions = useMyPermissionSet(serverUrl);

  useEffect(() => {
    if (open) setChosen(firstSection);
  }, [open, firstSection]);

  useEffect(() => {
    if (!open) return undefined;
    let current = true;
    setVersion(null);
    adminRequest(serverUrl, '/server-settings').then(
      (answer) => current && setVersion(answer.ok ? (readServerSettings(answer.body)?.serverVersion ?? null) : null),
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [open, serverUrl]);

  const zIndex = useLayer(open, onClose);

  if (!open || typeof document === 'undefined') return null;
  const visible = visibleSettingsSections(permissions);
  const current = currentSettingsSection(chosen, visible);
  const View = current ? SECTION_VIEWS[current] : undefined;

  return createPortal(
    <div style={{ position: 'fixed', inset: 0, zIndex, display: 'flex', alignItems: 'center', justifyContent: 'center' }}>
      <div data-settings-backdrop="" onClick={onClose} style={{ position: 'absolute', inset: 0, background: 'rgba(0,0,0,0.75)' }} />
      <div
        role="dialog"
        aria-modal="true"
        aria-label={DIALOG_TEXTS.heading}
        data-server-settings={serverUrl}
        style={{
          position: 'relative',
          width: '85vw',
          maxWidth: 920,
          height: '80vh',
          display: 'flex',
          borderRadius: 12,
          overflow: 'hidden',
          background: COLOR.background,
          color: COLOR.text,
          boxShadow: '0 12px 48px rgba(0,0,0,0.5)',
        }}
      >
        <nav style={{ width: 220, flex: 'none', display: 'flex', flexDirection: 'column', gap: 2, padding: 16, boxSizing: 'border-box', background: COLOR.faint }}>
          <div style={{ fontSize: 12, fontWeight: 700, textTransform: 'uppercase', color: COLOR.muted, marginBottom: 8 }}>{DIALOG_TEXTS.heading}</div>
          {visible.map((id) => (
            <button
              key={id}
              type="button"
              data-settings-nav={id}
              aria-current={id === current ? 'page' : undefined}
              onClick={() => setChosen(id)}
              style={{
                textAlign: 'left',
                padding: '7px 10px',
                borderRadius: 6,
                border: 'none',
                fontSize: 14,
                cursor: 'pointer',
                color: COLOR.text,
                background: id === current ? COLOR.raisedHover : 'transparent',
              }}
            >
              {sectionLabel(id)}
            </button>
          ))}
          <div style={{ flex: 1 }} />
          {version && <div style={{ fontSize: 12, color: COLOR.muted }}>{`${DIALOG_TEXTS.version} ${version}`}</div>}
        </nav>
        <div style={{ flex: 1, minWidth: 0, position: 'relative', overflowY: 'auto', padding: '24px 28px', boxSizing: 'border-box' }}>
          <button
            type="button"
            aria-label={DIALOG_TEXTS.close}
            onClick={onClose}
            style={{ position: 'absolute', top: 14, right: 14, background: 'transparent', border: 'none', color: COLOR.muted, cursor: 'pointer' }}
          >
            <IconX size={20} />
          </button>
          {current === null ? (
            <div style={{ color: COLOR.muted }}>{DIALOG_TEXTS.noAccess}</div>
          ) : View ? (
            <View key={`${serverUrl} ${current}`} serverUrl={serverUrl} />
          ) : (
            <UnavailableSection id={current} />
          )}
        </div>
      </div>
    </div>,
    document.body,
  );
}
