import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { hydrateCache } from '../store/cache';
import { useTestRoot } from '../testing/testRoot';
import { useHideMutedChannels, useMutedChannels } from './mutedChannels';

vi.mock('../store/cache', async (importOriginal) => {
  const actual = await importOriginal<typeof import('../store/cache')>();
  return { ...actual, hydrateCache: vi.fn(actual.hydrateCache) };
});

const SERVER_A = 'https://a.example';
const SERVER_B = 'https://b.example';

type Hooks = ReturnType<typeof useMutedChannels> & ReturnType<typeof useHideMutedChannels>;

let latest: Hooks;

function Probe({ serverUrl }: { serverUrl: string | null }) {
  latest = { ...useMutedChannels(serverUrl), ...useHideMutedChannels(serverUrl) };
  return null;
}

function deferred() {
  let resolve!: (text: string | null) => void;
  const promise = new Promise<string | null>((r) => {
    resolve = r;
  });
  return { promise, resolve };
}

describe('muted channels', () => {
  beforeEach(() => {
    localStorage.clear();
  });

  afterEach(() => {
    vi.mocked(hydrateCache).mockClear();
  });

  const view = useTestRoot();

  async function render(serverUrl: string | null) {
    await act(async () => view.root.render(<Probe serverUrl={serverUrl} />));
  }

  it('starts from the stored list', async () => {
    localStorage.setItem(`muted_channels_${SERVER_A}`, '["c1","c2"]');
    await render(SERVER_A);
    expect(latest.isMuted('c1')).toBe(true);
    expect(latest.isMuted('c3')).toBe(false);
  });

  it.each([['not json'], ['{"c1":true}'], ['42']])('unreadable text %s mutes nothing', async (text) => {
    localStorage.setItem(`muted_channels_${SERVER_A}`, text);
    await render(SERVER_A);
    expect(latest.isMuted('c1')).toBe(false);
  });

  it('toggleMute adds and removes one id and writes the whole list', async () => {
    localStorage.setItem(`muted_channels_${SERVER_A}`, '["c1"]');
    await render(SERVER_A);
    act(() => latest.toggleMute('c2'));
    expect(latest.isMuted('c2')).toBe(true);
    expect(JSON.parse(localStorage.getItem(`muted_channels_${SERVER_A}`)!)).toEqual(['c1', 'c2']);
    act(() => latest.toggleMute('c1'));
    expect(latest.isMuted('c1')).toBe(false);
    expect(JSON.parse(localStorage.getItem(`muted_channels_${SERVER_A}`)!)).toEqual(['c2']);
  });

  it('keeps each server apart and survives a remount', async () => {
    await render(SERVER_A);
    act(() => latest.toggleMute('c1'));
    await render(SERVER_B);
    expect(latest.isMuted('c1')).toBe(false);
    expect(localStorage.getItem(`muted_channels_${SERVER_B}`)).toBeNull();
    view.remount();
    await render(SERVER_A);
    expect(latest.isMuted('c1')).toBe(true);
  });

  it('hide flag is true only for "true" and toggles as "true"/"false"', async () => {
    localStorage.setItem(`hide_muted_channels_${SERVER_A}`, 'yes');
    await render(SERVER_A);
    expect(latest.hideMuted).toBe(false);
    act(() => latest.toggleHideMuted());
    expect(latest.hideMuted).toBe(true);
    expect(localStorage.getItem(`hide_muted_channels_${SERVER_A}`)).toBe('true');
    act(() => latest.toggleHideMuted());
    expect(localStorage.getItem(`hide_muted_channels_${SERVER_A}`)).toBe('false');
  });

  it('a change made through one view shows in every view of the same server, and only there', async () => {
    const seen: Record<string, Hooks> = {};
    function Named({ name, serverUrl }: { name: string; serverUrl: string }) {
      seen[name] = { ...useMutedChannels(serverUrl), ...useHideMutedChannels(serverUrl) };
      return null;
    }
    await act(async () =>
      view.root.render(
        <>
          <Named name="list" serverUrl={SERVER_A} />
          <Named name="menu" serverUrl={SERVER_A} />
          <Named name="other" serverUrl={SERVER_B} />
        </>,
      ),
    );
    act(() => seen.menu!.toggleHideMuted());
    act(() => seen.list!.toggleMute('c1'));
    expect([seen.list!.hideMuted, seen.menu!.hideMuted, seen.other!.hideMuted]).toEqual([true, true, false]);
    expect([seen.list!.isMuted('c1'), seen.menu!.isMuted('c1'), seen.other!.isMuted('c1')]).toEqual([true, true, false]);
    act(() => {
      seen.menu!.toggleMute('c2');
      seen.list!.toggleMute('c3');
    });
    expect(JSON.parse(localStorage.getItem(`muted_channels_${SERVER_A}`)!)).toEqual(['c1', 'c2', 'c3']);
  });

  it('without a server nothing is muted and the toggles do nothing', async () => {
    await render(null);
    act(() => {
      latest.toggleMute('c1');
      latest.toggleHideMuted();
    });
    expect(latest.isMuted('c1')).toBe(false);
    expect(latest.hideMuted).toBe(false);
    expect(localStorage.length).toBe(0);
  });

  it('reads the keys again when the server changes', async () => {
    await render(SERVER_A);
    await render(SERVER_B);
    const keys = vi.mocked(hydrateCache).mock.calls.map(([key]) => key);
    expect(keys).toContain(`muted_channels_${SERVER_B}`);
    expect(keys).toContain(`hide_muted_channels_${SERVER_B}`);
  });

  it('drops a read that answers after a later server change', async () => {
    const answers = new Map<string, ReturnType<typeof deferred>[]>();
    vi.mocked(hydrateCache).mockImplementation((key) => {
      const d = deferred();
      answers.set(key, [...(answers.get(key) ?? []), d]);
      return d.promise;
    });
    try {
      const mutedA = `muted_channels_${SERVER_A}`;
      await render(SERVER_A);
      await render(SERVER_B);
      await render(SERVER_A);
      // The first read of server A answers last, after B and A again were asked for.
      await act(async () => answers.get(mutedA)![0]!.resolve('["old"]'));
      expect(latest.isMuted('old')).toBe(false);
      await act(async () => answers.get(`muted_channels_${SERVER_B}`)![0]!.resolve('["b"]'));
      expect(latest.isMuted('b')).toBe(false);
      await act(async () => answers.get(mutedA)![1]!.resolve('["new"]'));
      expect(latest.isMuted('new')).toBe(true);
    } finally {
      vi.mocked(hydrateCache).mockReset();
    }
  });
});
