import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useDialogStore } from '../../foundation/store/dialogStore';
import { acting, buttonLabelled, dialogPanel, inKit, inputWithPlaceholder, pressEnter, typeInto } from '../../foundation/testing/railTestKit';
import { fakeServer, json, resetStore, type Answer } from '../../foundation/testing/rootTestKit';
import { useTestRoot } from '../../foundation/testing/testRoot';
import { seedServer, SERVER, textChannel } from '../testing/conversationsTestKit';
import { CreateChannelHost } from './CreateChannelDialog';

const api = vi.hoisted(() => ({ authedFetch: vi.fn() }));
vi.mock('../../foundation/session/apiClient', () => ({ authedFetch: api.authedFetch }));

function serve(answer: Answer) {
  const server = fakeServer({ 'POST /channels': answer });
  api.authedFetch.mockImplementation(server.authedFetch);
  return server;
}

const sentBodies = () => api.authedFetch.mock.calls.map(([, , init]) => JSON.parse((init as RequestInit).body as string));

describe('CreateChannelHost', () => {
  const view = useTestRoot();

  beforeEach(() => {
    resetStore();
    useDialogStore.setState(useDialogStore.getInitialState(), true);
    api.authedFetch.mockReset();
    seedServer({ channels: [textChannel('c1', 'g1', 0, 'general')] });
  });

  afterEach(() => vi.restoreAllMocks());

  async function open(type: 'text' | 'voice', groupId: string | null, serverUrl: string | null = SERVER) {
    await act(async () => view.root.render(inKit(<CreateChannelHost serverUrl={serverUrl} />)));
    act(() => useDialogStore.getState().openCreateChannel(type, groupId));
  }

  const input = () => inputWithPlaceholder(dialogPanel()!, 'channel-name')!;
  const button = (label: string) => buttonLabelled(dialogPanel()!, label);

  it('draws nothing until opened, then the title of the chosen type', async () => {
    await act(async () => view.root.render(inKit(<CreateChannelHost serverUrl={SERVER} />)));
    expect(dialogPanel()).toBeNull();
    act(() => useDialogStore.getState().openCreateChannel('voice', 'g1'));
    expect(dialogPanel()!.textContent).toContain('New Voice Channel');
    act(() => useDialogStore.getState().openCreateChannel('text', 'g1'));
    expect(dialogPanel()!.textContent).toContain('New Text Channel');
    expect(document.activeElement).toBe(input());
  });

  it('disables the button for a blank name', async () => {
    await open('text', 'g1');
    expect(button('Create Channel')!.disabled).toBe(true);
    await acting(() => typeInto(input(), '   '));
    expect(button('Create Channel')!.disabled).toBe(true);
  });

  it('warns about a name in use, offers "Create Anyway" and creates it all the same', async () => {
    serve({});
    await open('text', 'g1');
    await acting(() => typeInto(input(), ' GENERAL '));
    expect(dialogPanel()!.textContent).toContain(
      'A channel called “GENERAL” already exists. You can still create this one — they’ll just look alike in the sidebar.',
    );
    await acting(() => button('Create Anyway')!.click());
    expect(sentBodies()).toEqual([{ name: 'GENERAL', type: 'text', groupId: 'g1' }]);
  });

  it('posts the trimmed name with Enter, closes and clears the name on success', async () => {
    serve({});
    await open('voice', null);
    await acting(() => typeInto(input(), '  lobby  '));
    await acting(() => pressEnter(input()));
    expect(sentBodies()).toEqual([{ name: 'lobby', type: 'voice' }]);
    expect(dialogPanel()).toBeNull();
    expect(useDialogStore.getState()).toMatchObject({ showCreateChannel: false, newChannelName: '' });
  });

  it.each([
    ['403', () => json({ error: 'Missing create_channel' }, 403), "You don't have permission to create channels."],
    ['400 with an error', () => json({ error: 'name is too long' }, 400), 'name is too long'],
    ['500 without one', () => json({}, 500), 'Could not create that channel.'],
    ['no answer', () => Promise.reject(new TypeError('Failed to fetch')), 'Could not create that channel.'],
  ])('shows the text for %s, stays open, and clears it at the next try', async (_, answer, text) => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    serve(answer);
    await open('text', 'g1');
    await acting(() => typeInto(input(), 'news'));
    await acting(() => button('Create Channel')!.click());
    expect(dialogPanel()!.querySelector('[role="alert"]')!.textContent).toBe(text);
    expect(useDialogStore.getState().newChannelName).toBe('news');
    serve(() => new Promise<Response>(() => undefined));
    await acting(() => button('Create Channel')!.click());
    expect(dialogPanel()!.querySelector('[role="alert"]')).toBeNull();
  });

  it('sends nothing without a server, and only once while a request runs', async () => {
    await open('text', 'g1', null);
    await acting(() => typeInto(input(), 'news'));
    await acting(() => button('Create Channel')!.click());
    expect(api.authedFetch).not.toHaveBeenCalled();

    serve(() => new Promise<Response>(() => undefined));
    await open('text', 'g1');
    await acting(() => typeInto(input(), 'news'));
    await acting(() => button('Create Channel')!.click());
    await acting(() => button('Create Channel')!.click());
    expect(api.authedFetch).toHaveBeenCalledTimes(1);
  });

  it('Escape closes the sheet', async () => {
    await open('text', 'g1');
    act(() => {
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    });
    expect(useDialogStore.getState().showCreateChannel).toBe(false);
  });
});
