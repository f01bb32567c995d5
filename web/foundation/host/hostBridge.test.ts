// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';

const invoke = vi.fn();

async function loadWithBridge(label = 'main') {
  vi.resetModules();
  Object.defineProperty(window, '__VOSTRAL__', { value: { invoke, windowLabel: label }, configurable: true });
  return {
    bridge: await import('./hostBridge'),
    framework: await import('./frameworkCommands'),
  };
}

afterEach(() => {
  invoke.mockReset();
  delete (window as { __VOSTRAL__?: unknown }).__VOSTRAL__;
});

describe('invokeHost', () => {
  it('passes the command and its arguments and resolves with the result', async () => {
    const { bridge } = await loadWithBridge();
    invoke.mockResolvedValue('sig');
    expect(bridge.isDesktopHost).toBe(true);
    await expect(bridge.invokeHost('sign_payload', { payload: 'x' })).resolves.toBe('sig');
    expect(invoke).toHaveBeenCalledWith('sign_payload', { payload: 'x' });
  });

  it('rejects with the host text unchanged', async () => {
    const { bridge } = await loadWithBridge();
    invoke.mockRejectedValue('signing key not loaded');
    await expect(bridge.invokeHost('sign_payload', { payload: 'x' })).rejects.toBe('signing key not loaded');
  });

  it('is not a desktop host without the bridge global', async () => {
    vi.resetModules();
    const bridge = await import('./hostBridge');
    expect(bridge.isDesktopHost).toBe(false);
    await expect(bridge.invokeHost('keychain_get', { account: 'identity' })).rejects.toBe(
      'the desktop host is not available',
    );
  });
});

describe('framework commands', () => {
  it.each([
    ['isAutostartEnabled', [], 'plugin:autostart|is_enabled', {}],
    ['setAutostartEnabled', [true], 'plugin:autostart|enable', {}],
    ['setAutostartEnabled', [false], 'plugin:autostart|disable', {}],
    ['setWindowFullscreen', [true], 'plugin:window|set_fullscreen', { label: 'logbrowser', value: true }],
    ['shellOpen', ['https://example.com/a?b=1'], 'plugin:shell|open', { path: 'https://example.com/a?b=1' }],
    ['getAppVersion', [], 'plugin:app|version', {}],
  ] as const)('%s(%j) sends %s', async (name, args, command, expected) => {
    const { framework } = await loadWithBridge('logbrowser');
    invoke.mockResolvedValue(null);
    await (framework[name] as (...a: unknown[]) => Promise<unknown>)(...args);
    expect(invoke).toHaveBeenCalledWith(command, expected);
  });
});

describe('errorText', () => {
  it.each([
    ['plain text', 'plain text'],
    [new Error('from an Error'), 'from an Error'],
    [42, '42'],
  ])('%j -> %s', async (error, text) => {
    const { errorText } = await import('./hostBridge');
    expect(errorText(error)).toBe(text);
  });
});
