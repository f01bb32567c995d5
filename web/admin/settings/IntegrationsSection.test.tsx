import { beforeEach, describe, expect, it, vi } from 'vitest';
import { acting, buttonLabelled, inputWithPlaceholder, typeInto } from '../../foundation/testing/railTestKit';
import { json } from '../../foundation/testing/rootTestKit';
import { useTestRoot } from '../../foundation/testing/testRoot';
import { RETRY_LABEL } from '../common/AdminBits';
import { INTEGRATION_TEXTS as T, IntegrationsSection } from './IntegrationsSection';
import { NEED_MANAGE_SERVER } from './serverSettingsModel';

const api = vi.hoisted(() => ({ authedFetch: vi.fn() }));
vi.mock('../../foundation/session/apiClient', () => ({ authedFetch: api.authedFetch }));

describe('IntegrationsSection', () => {
  const view = useTestRoot();
  const patches: unknown[] = [];
  let read: () => Response | Promise<Response>;
  let patch: () => Response | Promise<Response>;

  beforeEach(() => {
    patches.length = 0;
    read = () => json({ gifApiKeySet: false });
    patch = () => json({ ok: true });
    api.authedFetch.mockReset();
    api.authedFetch.mockImplementation(async (_s: string, _path: string, init: RequestInit = {}) => {
      if (init.method === 'PATCH') {
        patches.push(JSON.parse(String(init.body)));
        return patch();
      }
      return read();
    });
  });

  const show = () => acting(() => view.render(<IntegrationsSection serverUrl="https://chat.example" />));
  const text = () => view.container.textContent ?? '';

  it('saves a trimmed key; blanks only cannot be saved; then the key can be cleared', async () => {
    await show();
    expect(text()).toContain(T.noKey);
    const input = inputWithPlaceholder(view.container, T.placeholderNone)!;
    await acting(() => typeInto(input, '   '));
    expect(buttonLabelled(view.container, T.save)!.disabled).toBe(true);
    await acting(() => typeInto(input, '  k-123 '));
    await acting(() => buttonLabelled(view.container, T.save)!.click());
    expect(patches).toEqual([{ gifApiKey: 'k-123' }]);
    expect(text()).toContain(T.keySet);
    expect(text()).toContain(T.saved);
    expect(inputWithPlaceholder(view.container, T.placeholderSet)!.value).toBe('');
    await acting(() => buttonLabelled(view.container, T.clear)!.click());
    expect(patches[1]).toEqual({ gifApiKey: '' });
    expect(text()).toContain(T.cleared);
    expect(text()).toContain(T.noKey);
  });

  it.each<[string, () => Response | Promise<Response>, string]>([
    ['403', () => json({ error: 'no' }, 403), NEED_MANAGE_SERVER],
    ['refusal with error', () => json({ error: 'Bad key' }, 400), 'Bad key'],
    ['refusal without error', () => json({}, 500), T.failed],
    ['failed request', () => Promise.reject(new Error('offline')), T.failed],
  ])('a %s shows its text and keeps the state', async (_name, answer, message) => {
    patch = answer;
    await show();
    await acting(() => typeInto(inputWithPlaceholder(view.container, T.placeholderNone)!, 'k'));
    await acting(() => buttonLabelled(view.container, T.save)!.click());
    expect(view.container.querySelector('[role="alert"]')!.textContent).toBe(message);
    expect(text()).toContain(T.noKey);
  });

  it('a failed read says so with a retry instead of claiming no key is set', async () => {
    read = () => Promise.reject(new Error('offline'));
    await show();
    expect(text()).toContain(T.loadFailed);
    expect(text()).not.toContain(T.noKey);
    read = () => json({ gifApiKeySet: true });
    await acting(() => buttonLabelled(view.container, RETRY_LABEL)!.click());
    expect(text()).toContain(T.keySet);
  });
});
