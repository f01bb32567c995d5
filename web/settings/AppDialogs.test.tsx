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

  // Each dialog's code is loaded at its first opening, so the first one shows a moment later (on
  // a loaded machine, seconds later: the test runner compiles the module then).
  const dialogShown = (label: string) =>
    vi.waitFor(
      async () => {
        await act(async () => {});
        expect(document.querySelector('[role="dialog"]')?.getAttribute('aria-label')).toBe(label);
      },
      { timeout: 20_000, interval: 20 },
    );

  it('opens the settings sheet, the key-binding editor and the bug report from the dialog store, and each closes back into it', { timeout: 60_000 }, async () => {
    view.render(<AppDialogs activeServerUrl={null} identity={IDENTITY} changeProfile={async () => []} />);
    expect(document.querySelector('[role="dialog"]')).toBeNull();
    act(() => useDialogStore.getState().openSettings());
    await dialogShown('Settings');
    act(() => document.querySelector<HTMLElement>('[data-sheet-backdrop]')!.click());
    expect(useDialogStore.getState().showSettings).toBe(false);
    act(() => useDialogStore.getState().openKeyConfig());
    await dialogShown('Keyboard Shortcuts');
    act(() => document.querySelector<HTMLElement>('[data-sheet-backdrop]')!.click());
    expect(useDialogStore.getState().showKeyConfig).toBe(false);
    act(() => useDialogStore.getState().openReportBug());
    await dialogShown('Report a Bug');
    act(() => document.querySelector<HTMLElement>('[data-sheet-backdrop]')!.click());
    expect(useDialogStore.getState().showReportBug).toBe(false);
    // Opened again, a dialog is already loaded and shows at once.
    act(() => useDialogStore.getState().openSettings());
    expect(document.querySelector('[role="dialog"]')?.getAttribute('aria-label')).toBe('Settings');
  });
});
