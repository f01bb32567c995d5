// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeNotification, installFakeNotification, setVisibility } from '../testing/fakeNotification';
import { notifyInBackground } from './notifyInBackground';
import { playSound } from './sounds';

vi.mock('./sounds', async (importOriginal) => {
  const actual = await importOriginal<typeof import('./sounds')>();
  return { ...actual, playSound: vi.fn() };
});

const KEY_43 = 'Ab3_-xYz0123456789abcdefghijklmnopqrstuvwxy';

describe('notifyInBackground', () => {
  beforeEach(() => {
    localStorage.clear();
    installFakeNotification();
    setVisibility('hidden');
  });

  afterEach(() => {
    vi.unstubAllGlobals();
    vi.mocked(playSound).mockClear();
    delete (document as { visibilityState?: unknown }).visibilityState;
  });

  const notify = (body = 'hello') =>
    notifyInBackground({ title: 'Ann mentioned you', body, serverUrl: 'https://s.example' });

  it('does nothing at all while the page is visible', () => {
    setVisibility('visible');
    notify();
    expect(playSound).not.toHaveBeenCalled();
    expect(FakeNotification.shown).toEqual([]);
  });

  it('in the background plays the mention cue and shows the notification', () => {
    notify();
    expect(playSound).toHaveBeenCalledWith('mention');
    const [shown] = FakeNotification.shown;
    expect(shown!.title).toBe('Ann mentioned you');
    expect(shown!.options).toEqual({
      body: 'hello',
      icon: '/icon.png',
      tag: 'mention-https://s.example',
    });
  });

  it('with the mention sound off the notification comes without sound', () => {
    localStorage.setItem('vostral-mention-sound', 'off');
    notify();
    expect(playSound).not.toHaveBeenCalled();
    expect(FakeNotification.shown).toHaveLength(1);
  });

  it.each([
    [`hi @${KEY_43}`, 'hi @someone'],
    [`@${KEY_43.slice(0, 32)} and @${KEY_43.slice(0, 31)}`, `@someone and @${KEY_43.slice(0, 31)}`],
    ['mail me at a@b.c', 'mail me at a@b.c'],
    [`@${KEY_43}, @${KEY_43}!`, '@someone, @someone!'],
  ])('body %s shows as %s', (body, shown) => {
    expect(KEY_43).toHaveLength(43);
    notify(body);
    expect(FakeNotification.shown[0]!.options.body).toBe(shown);
  });

  it.each<NotificationPermission>(['default', 'denied'])('permission %s shows nothing', (permission) => {
    FakeNotification.permission = permission;
    notify();
    expect(FakeNotification.shown).toEqual([]);
    expect(playSound).toHaveBeenCalledWith('mention');
  });

  it('without notification support only the sound plays', () => {
    vi.stubGlobal('Notification', undefined);
    expect(() => notify()).not.toThrow();
    expect(playSound).toHaveBeenCalledWith('mention');
  });

  it('a burst shows one notification per conversation and a few overall', () => {
    vi.mocked(playSound).mockImplementation(() => undefined);
    for (let i = 0; i < 1_000; i++) {
      notifyInBackground({ title: 'Ann mentioned you', body: 'hi', serverUrl: 'https://s.example', thread: `c${i % 2}` });
    }
    expect(FakeNotification.shown).toHaveLength(2);
    for (let i = 0; i < 1_000; i++) {
      notifyInBackground({ title: 'Ann mentioned you', body: 'hi', serverUrl: 'https://s.example', thread: `x${i}` });
    }
    expect(FakeNotification.shown).toHaveLength(4);
  });

  it('clicking the notification focuses the window and closes it', () => {
    const focus = vi.spyOn(window, 'focus').mockImplementation(() => undefined);
    notify();
    const [shown] = FakeNotification.shown;
    shown!.onclick!();
    expect(focus).toHaveBeenCalled();
    expect(shown!.close).toHaveBeenCalled();
    focus.mockRestore();
  });
});
