import { useEffect, useState, type CSSProperties, type ReactNode } from 'react';
import { hostBridgeGlobal } from '../host/hostGlobal';
import { PLAIN, SHADE, useHover } from '../../ui';

// The frameless windows' own minimise, maximise and close buttons, top right.

interface WindowControl {
  label: 'Minimize' | 'Maximize' | 'Close';
  command: string;
  hoverBackground: string;
  icon: ReactNode;
}

const CONTROLS: readonly WindowControl[] = [
  {
    label: 'Minimize',
    command: 'plugin:window|minimize',
    hoverBackground: SHADE.lightWash,
    icon: (
      <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true">
        <rect x="0" y="4.25" width="10" height="1.5" fill="currentColor" />
      </svg>
    ),
  },
  {
    label: 'Maximize',
    command: 'plugin:window|toggle_maximize',
    hoverBackground: SHADE.lightWash,
    icon: (
      <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true">
        <rect x="0.75" y="0.75" width="8.5" height="8.5" fill="none" stroke="currentColor" strokeWidth="1.5" />
      </svg>
    ),
  },
  {
    label: 'Close',
    command: 'plugin:window|close',
    hoverBackground: PLAIN.closeHover,
    icon: (
      <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true">
        <path d="M1 1L9 9M9 1L1 9" fill="none" stroke="currentColor" strokeWidth="1.5" strokeLinecap="round" />
      </svg>
    ),
  },
];

const BAR_STYLE: CSSProperties = {
  position: 'fixed',
  top: 0,
  right: 0,
  height: 32,
  display: 'flex',
  alignItems: 'stretch',
  zIndex: 2147483647,
};

/** Shown only inside the desktop program, and not where the system draws its own controls. */
export function shouldShowWindowControls(hasBridge: boolean, userAgent: string): boolean {
  return hasBridge && !userAgent.includes('Mac OS');
}

function ControlButton({ control }: { control: WindowControl }) {
  const [hovered, hover] = useHover();
  const style: CSSProperties = {
    width: 42,
    border: 'none',
    padding: 0,
    margin: 0,
    cursor: 'default',
    display: 'flex',
    alignItems: 'center',
    justifyContent: 'center',
    color: hovered ? PLAIN.white : PLAIN.windowControl,
    background: hovered ? control.hoverBackground : 'transparent',
    transition: 'background 0.1s, color 0.1s',
  };
  const onClick = () => {
    const bridge = hostBridgeGlobal();
    if (!bridge) return;
    // Always the window this page runs in, so the Log Browser's buttons act on the Log Browser.
    bridge.invoke(control.command, { label: bridge.windowLabel }).catch((error: unknown) => {
      console.error(control.command, error);
    });
  };
  return (
    <button
      type="button"
      aria-label={control.label}
      style={style}
      {...hover}
      onClick={onClick}
    >
      {control.icon}
    </button>
  );
}

export function WindowControlsBar() {
  // Decided once after mounting, so the server-free first render draws nothing.
  const [visible, setVisible] = useState(false);
  useEffect(() => {
    setVisible(shouldShowWindowControls(hostBridgeGlobal() !== undefined, navigator.userAgent));
  }, []);
  if (!visible) return null;
  return (
    <div style={BAR_STYLE}>
      {CONTROLS.map((control) => (
        <ControlButton key={control.label} control={control} />
      ))}
    </div>
  );
}
