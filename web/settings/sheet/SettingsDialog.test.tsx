import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../foundation/store/appStore';
import type { Identity } from '../../foundation/model';
import { useTestRoot } from '../../foundation/testing/testRoot';
import { buttonIn, flush, type } from '../testing/settingsTestKit';
import { SettingsDialog, type SettingsDialogProps } from './SettingsDialog';

const IDENTITY: Identity = {
  publicKey: 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopq',
  username: 'ann',
  encryptionPublicKey: '',
  servers: [],
  sessionTokens: {},
  favGifs: [],
};

function labels(): string[] {
  return [...document.querySelectorAll('[data-settings-row] [data-settings-label]')].map((e) => e.textContent ?? '');
}

function row(name: string): HTMLElement {
  return document.querySelector(`[data-settings-row="${name}"]`)!;
}

describe('SettingsDialog', () => {
  const view = useTestRoot();
  let props: SettingsDialogProps;
  beforeEach(() => {
    localStorage.clear();
    props = {
      open: true,
      setOpen: vi.fn(),
      identity: IDENTITY,
      appVersion: '1.12.2',
      activeServerUrl: null,
      servers: [],
      changeCaretColor: vi.fn(),
      autostart: null,
      exportIdentity: vi.fn(async () => ({ version: 1 }) as never),
    };
  });
  afterEach(() => vi.restoreAllMocks());

  it.each([
    ['without a server and without a host start-up entry', null, false, ['WebClient Version', 'App Version', 'Username', 'Public Key', 'Mobile Device', 'Blocked Users', 'Identity File', 'Mention Sound', 'Caret Color', 'Font', 'Motion']],
    ['with an active server on the desktop', 'http://s', true, ['WebClient Version', 'App Version', 'Username', 'Nickname (this server)', 'Public Key', 'Mobile Device', 'Blocked Users', 'Identity File', 'Mention Sound', 'Launch on Startup', 'Caret Color', 'Font', 'Motion']],
  ])('lists its rows in order %s', async (_name, activeServerUrl, desktop, expected) => {
    view.render(<SettingsDialog {...props} activeServerUrl={activeServerUrl} autostart={desktop ? { isEnabled: async () => true, setEnabled: async () => {} } : null} />);
    await flush();
    expect(labels()).toEqual(expected);
    expect(row('web-client-version').textContent).toContain('0.9.0');
    expect(row('app-version').textContent).toContain('1.12.2');
    expect(row('public-key').textContent).toContain('ABCDEFGHIJKLMNOP…');
  });

  it('shows "—" for an unknown app version and the start-up state the host reports', async () => {
    view.render(<SettingsDialog {...props} appVersion="" autostart={{ isEnabled: async () => true, setEnabled: async () => {} }} />);
    await flush();
    expect(row('app-version').textContent).toContain('—');
    expect(row('launch-on-startup').textContent).toContain('● On');
  });

  it('launch on start-up flips back when the host refuses', async () => {
    props.autostart = { isEnabled: vi.fn(async () => false), setEnabled: vi.fn(async () => Promise.reject(new Error('no'))) };
    view.render(<SettingsDialog {...props} />);
    await flush();
    act(() => buttonIn(row('launch-on-startup'), '○ Off').click());
    expect(props.autostart!.setEnabled).toHaveBeenCalledWith(true);
    await flush();
    expect(row('launch-on-startup').textContent).toContain('○ Off');
  });

  it('the mention sound is stored as "off" and "on"', () => {
    view.render(<SettingsDialog {...props} />);
    act(() => buttonIn(row('mention-sound'), '● On').click());
    expect(localStorage.getItem('vostral-mention-sound')).toBe('off');
    act(() => buttonIn(row('mention-sound'), '○ Off').click());
    expect(localStorage.getItem('vostral-mention-sound')).toBe('on');
  });

  it.each([
    ['abc', 'abc', 'Passphrase must be at least 4 characters'],
    ['abcd', 'abce', 'Passphrases do not match'],
  ])('refuses the export with %s / %s', (passphrase, confirmation, error) => {
    view.render(<SettingsDialog {...props} />);
    act(() => buttonIn(row('identity-file'), 'Export').click());
    const [first, second] = row('identity-file').querySelectorAll('input');
    type(first!, passphrase);
    type(second!, confirmation);
    act(() => buttonIn(row('identity-file'), 'Download').click());
    expect(row('identity-file').querySelector('[data-settings-error]')?.textContent).toBe(error);
    expect(props.exportIdentity).not.toHaveBeenCalled();
  });

  it('exports the identity file named after the user and closes the panel', async () => {
    const names: string[] = [];
    vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:x');
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      names.push(this.download);
    });
    view.render(<SettingsDialog {...props} />);
    act(() => buttonIn(row('identity-file'), 'Export').click());
    const [first, second] = row('identity-file').querySelectorAll('input');
    type(first!, 'four');
    type(second!, 'four');
    act(() => buttonIn(row('identity-file'), 'Download').click());
    await flush();
    expect(props.exportIdentity).toHaveBeenCalledWith(IDENTITY, 'four');
    expect(names).toEqual(['vostral-identity-ann.json']);
    expect(row('identity-file').querySelector('input')).toBeNull();
  });

  it('the caret picker saves white when left without a pick; Reset shows only with a colour set and saves empty', () => {
    view.render(<SettingsDialog {...props} />);
    const picker = row('caret-color').querySelector<HTMLInputElement>('input[type="color"]')!;
    expect(picker.value).toBe('#ffffff');
    expect(buttonIn(row('caret-color'), 'Reset')).toBeUndefined();
    act(() => {
      picker.focus();
      picker.blur();
    });
    expect(props.changeCaretColor).toHaveBeenCalledWith('#ffffff');
    view.render(<SettingsDialog {...props} identity={{ ...IDENTITY, caretColor: '#ff0000' }} />);
    act(() => buttonIn(row('caret-color'), 'Reset').click());
    expect(props.changeCaretColor).toHaveBeenLastCalledWith('');
  });

  it('font and motion store the chosen option at once', () => {
    view.render(<SettingsDialog {...props} />);
    act(() => buttonIn(row('font'), 'Poppins').click());
    act(() => buttonIn(row('motion'), 'Snappy').click());
    expect(useAppStore.getState().appFont).toBe('poppins');
    expect(useAppStore.getState().motionPreference).toBe('snappy');
    expect(buttonIn(row('font'), 'Poppins').getAttribute('aria-pressed')).toBe('true');
    act(() => buttonIn(row('font'), 'Inter').click());
    act(() => buttonIn(row('motion'), 'Smooth').click());
  });
});
