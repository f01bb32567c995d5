import { describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../foundation/store/appStore';
import { useTestRoot } from '../../foundation/testing/testRoot';

const identity = vi.hoisted(() => ({ servers: [] as { id: string; name: string; url: string }[] }));
vi.mock('../../foundation/identity/IdentityGate', () => ({ useIdentity: () => identity }));
const { InsecureConnectionBanner, INSECURE_CONNECTION_TEXT } = await import('./InsecureConnectionBanner');

describe('InsecureConnectionBanner', () => {
  const view = useTestRoot();

  it.each<[string, string | null, boolean]>([
    ['http://chat.example.com', 'http://chat.example.com', true],
    ['https://chat.example.com', 'https://chat.example.com', false],
    ['http://localhost:4000', 'http://localhost:4000', false],
    ['http://app.localhost', 'http://app.localhost', false],
    ['http://[::1]:4000', 'http://[::1]:4000', false],
    ['http://192.168.1.20', 'http://192.168.1.20', false],
    ['direct messages', null, false],
  ])('%s', (url, active, shown) => {
    identity.servers = url.startsWith('http') ? [{ id: '1', name: 's', url }] : [{ id: '1', name: 's', url: 'http://chat.example.com' }];
    useAppStore.setState({ activeServerUrl: active });
    view.render(<InsecureConnectionBanner />);
    expect(document.querySelector('[data-banner="insecure"]')?.textContent ?? null).toBe(shown ? INSECURE_CONNECTION_TEXT : null);
  });
});
