// The page's only road to the native host. The shell injects `window.__VOSTRAL__` into local
// top-frame pages; every host and framework command goes through its `invoke`. This is the
// bottom of the host folder: the command module and the bridge both read the global from here.

export interface HostBridgeGlobal {
  invoke(command: string, args?: unknown): Promise<unknown>;
  readonly windowLabel: string;
  readonly automation?: boolean;
}

declare global {
  interface Window {
    __VOSTRAL__?: HostBridgeGlobal;
  }
}

export function hostBridgeGlobal(): HostBridgeGlobal | undefined {
  return typeof window === 'undefined' ? undefined : window.__VOSTRAL__;
}
