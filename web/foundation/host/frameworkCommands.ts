// The framework commands the client sends; each window must hold the grant for the command.
import { currentWindowLabel, invokeHost } from './hostBridge';

export function isAutostartEnabled(): Promise<boolean> {
  return invokeHost('plugin:autostart|is_enabled');
}

export async function setAutostartEnabled(enabled: boolean): Promise<void> {
  await invokeHost(enabled ? 'plugin:autostart|enable' : 'plugin:autostart|disable');
}

export async function setWindowFullscreen(fullscreen: boolean): Promise<void> {
  await invokeHost('plugin:window|set_fullscreen', { label: currentWindowLabel(), value: fullscreen });
}

/** Opens an address with the desktop's handler (the caller has asked the user first). */
export async function shellOpen(path: string): Promise<void> {
  await invokeHost('plugin:shell|open', { path });
}

export function getAppVersion(): Promise<string> {
  return invokeHost('plugin:app|version');
}
