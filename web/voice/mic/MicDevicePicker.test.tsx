import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../foundation/store/appStore';
import { useTestRoot } from '../../foundation/testing/testRoot';
import { MicDevicePicker } from './MicDevicePicker';

type Listed = Pick<MediaDeviceInfo, 'deviceId' | 'kind' | 'label'>;

const DEVICES: Listed[] = [
  { deviceId: 'speaker-1', kind: 'audiooutput', label: 'Speakers' },
  { deviceId: 'mic-built-in', kind: 'audioinput', label: 'Built-in microphone' },
  { deviceId: 'cam-1', kind: 'videoinput', label: 'Camera' },
  { deviceId: '0123456789abcdef-usb', kind: 'audioinput', label: '' },
];

let enumerateDevices: ReturnType<typeof vi.fn>;

function stubDevices(devices: Listed[] | Promise<Listed[]>) {
  enumerateDevices = vi.fn(() => Promise.resolve(devices));
  vi.stubGlobal('navigator', Object.assign(Object.create(navigator), { mediaDevices: { enumerateDevices } }));
}

async function settle() {
  await act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
}

describe('MicDevicePicker', () => {
  beforeEach(() => {
    useAppStore.getState().setMotionPreference('snappy');
    useAppStore.getState().setMicDeviceId(null);
  });

  afterEach(() => {
    vi.unstubAllGlobals();
    useAppStore.getState().setMotionPreference('smooth');
    useAppStore.getState().setMicDeviceId(null);
  });

  const view = useTestRoot();

  function trigger(): HTMLButtonElement {
    const button = view.container.querySelector<HTMLButtonElement>('[data-mic-picker-trigger]');
    if (!button) throw new Error('no picker trigger');
    return button;
  }

  async function openMenu(): Promise<HTMLElement[]> {
    act(() => trigger().click());
    await settle();
    return Array.from(document.body.querySelectorAll<HTMLElement>('[role="menuitem"]'));
  }

  /** The rows' texts, with a mark on the one that carries the check (an icon before its label). */
  function rows(items: HTMLElement[]): string[] {
    return items.map((item) => (item.querySelector('svg') ? `✓ ${item.textContent}` : (item.textContent ?? '')));
  }

  it('shows nothing before the listing finishes and while no input is listed', async () => {
    let finish: (devices: Listed[]) => void = () => undefined;
    stubDevices(new Promise<Listed[]>((resolve) => (finish = resolve)));
    view.render(<MicDevicePicker />);
    expect(view.container.innerHTML).toBe('');
    await act(async () => finish(DEVICES.filter((device) => device.kind !== 'audioinput')));
    expect(view.container.innerHTML).toBe('');
  });

  it('lists the inputs once, in order, after "Default"', async () => {
    stubDevices(DEVICES);
    view.render(<MicDevicePicker />);
    await settle();
    expect(view.container.textContent).toBe('MicDefault');
    const caption = view.container.querySelector('span')!;
    expect(caption.style.fontSize).toBe('11px');
    expect(trigger().style.fontSize).toBe('11px');
    expect(trigger().style.borderRadius).toBe('4px');
    expect(trigger().style.textOverflow).toBe('ellipsis');
    expect(rows(await openMenu())).toEqual(['✓ Default', 'Built-in microphone', '0123456789ab']);
    expect(enumerateDevices).toHaveBeenCalledTimes(1);
  });

  it('leaves out the placeholder a browser lists before any microphone was captured', async () => {
    stubDevices([{ deviceId: '', kind: 'audioinput', label: '' }]);
    view.render(<MicDevicePicker />);
    await settle();
    expect(view.container.innerHTML).toBe('');
    // Shown anew (the voice panel does so once connected), it lists again.
    stubDevices([{ deviceId: '', kind: 'audioinput', label: '' }, ...DEVICES]);
    view.render(<MicDevicePicker key="again" />);
    await settle();
    expect(rows(await openMenu())).toEqual(['✓ Default', 'Built-in microphone', '0123456789ab']);
  });

  it('choosing a device stores its id and marks it', async () => {
    stubDevices(DEVICES);
    view.render(<MicDevicePicker />);
    await settle();
    const items = await openMenu();
    act(() => items[2]!.click());
    expect(useAppStore.getState().micDeviceId).toBe('0123456789abcdef-usb');
    expect(trigger().textContent).toBe('0123456789ab');
    expect(rows(await openMenu())).toEqual(['Default', 'Built-in microphone', '✓ 0123456789ab']);
  });

  it('a stored device that is gone shows "Default" with no mark; choosing "Default" stores null', async () => {
    useAppStore.getState().setMicDeviceId('unplugged-mic');
    stubDevices(DEVICES);
    view.render(<MicDevicePicker />);
    await settle();
    expect(trigger().textContent).toBe('Default');
    const items = await openMenu();
    expect(rows(items)).toEqual(['Default', 'Built-in microphone', '0123456789ab']);
    act(() => items[0]!.click());
    expect(useAppStore.getState().micDeviceId).toBeNull();
  });

  it('shows the chosen device by its label', async () => {
    useAppStore.getState().setMicDeviceId('mic-built-in');
    stubDevices(DEVICES);
    view.render(<MicDevicePicker />);
    await settle();
    expect(trigger().textContent).toBe('Built-in microphone');
  });
});
