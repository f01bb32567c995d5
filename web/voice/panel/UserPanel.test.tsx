import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../foundation/store/appStore';
import { useDialogStore } from '../../foundation/store/dialogStore';
import { useTestRoot } from '../../foundation/testing/testRoot';
import { PLACEHOLDER_AVATAR } from '../../ui';
import { BottomPanel } from './BottomPanel';
import { UserPanel } from './UserPanel';

const IDENTITY = { publicKey: 'k'.repeat(43), username: 'ann', pfp: null };
const NO_VOICE = {
  connectedVoiceChannelId: null,
  nickname: 'Annie',
  serverUrl: null,
  onParticipantsChange: vi.fn(),
  onVoiceDisconnect: vi.fn(),
};

describe('UserPanel', () => {
  const view = useTestRoot();
  afterEach(() => {
    useDialogStore.setState({ showEditUsername: false, showSettings: false });
  });

  it('shows the packaged placeholder picture, the presence and the room name; opens the profile editor and the settings', () => {
    view.render(<UserPanel identity={IDENTITY} {...NO_VOICE} />);
    expect(view.container.querySelector('img')?.getAttribute('src')).toBe(PLACEHOLDER_AVATAR);
    expect(view.container.querySelector('[data-presence]')?.getAttribute('data-presence')).toBe('online');
    expect(view.container.textContent).toContain('Annie');
    expect(view.container.textContent).not.toContain('VOICE CONNECTED');
    act(() => view.container.querySelector<HTMLButtonElement>('[aria-label="Edit profile"]')!.click());
    expect(useDialogStore.getState()).toMatchObject({ showEditUsername: true, usernameInput: 'ann' });
    act(() => view.container.querySelector<HTMLButtonElement>('[aria-label="Settings"]')!.click());
    expect(useDialogStore.getState().showSettings).toBe(true);
  });

  it('the bottom panel gives its height back when it goes away', () => {
    useAppStore.getState().setBottomPanelHeight(120);
    view.render(<BottomPanel identity={IDENTITY} />);
    expect(view.container.querySelector('[data-region="bottom-panel"]')).toBeTruthy();
    view.remount();
    expect(useAppStore.getState().bottomPanelHeight).toBe(0);
  });
});
