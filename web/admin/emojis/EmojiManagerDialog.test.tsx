import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../foundation/store/appStore';
import { acting, inputWithPlaceholder, typeInto } from '../../foundation/testing/railTestKit';
import { json, resetStore } from '../../foundation/testing/rootTestKit';
import { useTestRoot } from '../../foundation/testing/testRoot';
import { EMOJI_MANAGER_TEXTS as T, EmojiManagerDialog } from './EmojiManagerDialog';

const api = vi.hoisted(() => ({ authedFetch: vi.fn() }));
vi.mock('../../foundation/session/apiClient', () => ({ authedFetch: api.authedFetch }));

const SERVER = 'https://chat.example/base';

describe('EmojiManagerDialog', () => {
  const view = useTestRoot();
  const requests: string[] = [];
  let listAnswer: () => Response;
  let deleteAnswer: () => Response;

  beforeEach(() => {
    resetStore();
    requests.length = 0;
    useAppStore.getState().setCustomEmojis(SERVER, 'v1', [
      { id: 'e1', name: 'party', url: '/emojis/files/e1.webp' },
      { id: 'e2', name: 'away', url: '//elsewhere.example/x.webp' },
    ]);
    listAnswer = () => json({ upToDate: true, version: 'v1' });
    deleteAnswer = () => json({ error: 'no' }, 403);
    api.authedFetch.mockReset();
    api.authedFetch.mockImplementation(async (_s: string, path: string, init: RequestInit = {}) => {
      requests.push(`${init.method ?? 'GET'} ${path}`);
      return init.method === 'DELETE' ? deleteAnswer() : listAnswer();
    });
  });

  const show = (onClose = () => {}) => acting(() => view.render(<EmojiManagerDialog serverUrl={SERVER} onClose={onClose} />));

  it('draws pictures only from below the server URL at its origin', async () => {
    await show();
    const sources = [...view.container.querySelectorAll('[data-emoji-row] img')].map((img) => img.getAttribute('src'));
    expect(sources).toEqual(['https://chat.example/base/emojis/files/e1.webp', 'https://chat.example/base/elsewhere.example/x.webp']);
    expect(requests).toEqual([]);
  });

  it('keeps only a-z, 0-9 and _ of the typed name', async () => {
    await show();
    const input = inputWithPlaceholder(view.container, T.placeholder)!;
    await acting(() => typeInto(input, 'Party Parrot-2!'));
    expect(input.value).toBe('partyparrot2');
  });

  it('an emoji the server refuses to delete stays after the refresh; one it deletes goes once the new version arrives', async () => {
    await show();
    const trash = (name: string) => view.container.querySelector<HTMLButtonElement>(`[data-emoji-row="${name}"] button[title="${T.delete}"]`)!;
    await acting(() => trash('party').click());
    expect(requests).toEqual(['DELETE /emojis/e1', 'GET /emojis?v=v1']);
    expect(view.container.querySelector('[data-emoji-row="party"]')).not.toBeNull();

    deleteAnswer = () => json({ ok: true });
    listAnswer = () => json({ upToDate: false, version: 'v2', emojis: [{ id: 'e2', name: 'away', url: '/x.webp' }] });
    await acting(() => trash('party').click());
    expect(view.container.querySelector('[data-emoji-row="party"]')).toBeNull();
    expect(view.container.textContent).toContain(`${T.existing} (1)`);
  });

  it('Escape closes it', async () => {
    const onClose = vi.fn();
    await show(onClose);
    await acting(() => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })));
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
