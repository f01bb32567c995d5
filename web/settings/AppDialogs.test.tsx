import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useDialogStore } from '../foundation/store/dialogStore';
import type { Identity } from '../foundation/model';
import { useTestRoot } from '../foundation/testing/testRoot';

vi.mock('../foundation/identity/IdentityGate', () => ({ useIdentity: () => ({ servers: [], changeCaretColor: () => {} }) }));
const { AppDialogs } = await import('./AppDialogs');

const IDENTITY: Identity = { publicKey: 'K-me', username: 'ann', encryptionPublicKey: '', servers: [], sessionTokens: {}, favGifs: [] };

describe('AppDialogs', () => {
  const view = useTestRoot();
  afterEach(() => useDialogStore.setState({ showSettings: false, showKeyConfig: false, showReportBug: false }));

  it('opens the settings sheet, the key-binding editor and the bug report from the dialog store, and each closes back into it', () => {
    view.render(<AppDialogs activeServerUrl={null} identity={IDENTITY} changeProfile={async () => []} />);
    expect(document.querySelector('[role="dialog"]')).toBeNull();
    act(() => useDialogStore.getState().openSettings());
    expect(document.querySelector('[role="dialog"]')?.getAttribute('aria-label')).toBe('Settings');
    act(() => document.querySelector<HTMLElement>('[data-sheet-backdrop]')!.click());
    expect(useDialogStore.getState().showSettings).toBe(false);
    act(() => useDialogStore.getState().openKeyConfig());
    expect(document.querySelector('[role="dialog"]')?.getAttribute('aria-label')).toBe('Keyboard Shortcuts');
    act(() => document.querySelector<HTMLElement>('[data-sheet-backdrop]')!.click());
    expect(useDialogStore.getState().showKeyConfig).toBe(false);
    act(() => useDialogStore.getState().openReportBug());
    expect(document.querySelector('[role="dialog"]')?.getAttribute('aria-label')).toBe('Report a Bug');
    act(() => document.querySelector<HTMLElement>('[data-sheet-backdrop]')!.click());
    expect(useDialogStore.getState().showReportBug).toBe(false);
  });
});
