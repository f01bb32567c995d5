import { IconCheck } from '@tabler/icons-react';
import { useEffect, useState } from 'react';
import { DropdownMenu } from '../../foundation/overlay/DropdownMenu';
import type { MenuOption } from '../../foundation/overlay/MenuOption';
import { useAppStore } from '../../foundation/store/appStore';
import { DEFAULT_DEVICE_LABEL, chosenMicDevice, micChoiceLabel, micDeviceLabel, type MicDevice } from './micRules';
import { PLAIN, SHADE } from '../../ui';

/**
 * The audio inputs the browser lists, in its order. Before any microphone was captured a browser
 * lists a placeholder without id or name, which could not be chosen and showed as a blank option.
 */
async function listMicrophones(): Promise<MicDevice[]> {
  const devices = await navigator.mediaDevices.enumerateDevices();
  return devices
    .filter((device) => device.kind === 'audioinput' && device.deviceId !== '')
    .map((device) => ({ deviceId: device.deviceId, label: device.label }));
}

const CHECK = <IconCheck size={14} />;

/** Chooses the microphone (the store's `micDeviceId`); shows nothing while no input is listed. */
export function MicDevicePicker() {
  const micDeviceId = useAppStore((state) => state.micDeviceId);
  const setMicDeviceId = useAppStore((state) => state.setMicDeviceId);
  const [devices, setDevices] = useState<MicDevice[]>([]);

  // Listed once per display; a device plugged in meanwhile shows the next time.
  useEffect(() => {
    let live = true;
    listMicrophones().then(
      (listed) => {
        if (live) setDevices(listed);
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);

  if (devices.length === 0) return null;

  const chosen = chosenMicDevice(devices, micDeviceId);
  const options: MenuOption[] = [
    {
      label: DEFAULT_DEVICE_LABEL,
      onPress: () => setMicDeviceId(null),
      ...(micDeviceId === null ? { icon: CHECK } : {}),
    },
    ...devices.map((device) => ({
      label: micDeviceLabel(device),
      onPress: () => setMicDeviceId(device.deviceId),
      ...(chosen?.deviceId === device.deviceId ? { icon: CHECK } : {}),
    })),
  ];

  return (
    <div style={{ display: 'flex', alignItems: 'center', gap: 6, minWidth: 0 }}>
      <span style={{ fontSize: 11, color: PLAIN.label }}>Mic</span>
      <div style={{ minWidth: 0, flex: 1 }}>
        <DropdownMenu
          options={options}
          trigger={({ toggle }) => (
            <button
              type="button"
              data-mic-picker-trigger=""
              onClick={toggle}
              style={{
                fontSize: 11,
                maxWidth: '100%',
                padding: '2px 6px',
                color: 'inherit',
                background: SHADE.field,
                border: `1px solid ${SHADE.fieldBorder}`,
                borderRadius: 4,
                overflow: 'hidden',
                textOverflow: 'ellipsis',
                whiteSpace: 'nowrap',
                cursor: 'pointer',
              }}
            >
              {micChoiceLabel(devices, micDeviceId)}
            </button>
          )}
        />
      </div>
    </div>
  );
}
