import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetApiClientForTests } from '../../foundation/session/apiClient';
import { installClient, jsonResponse, stubFetch, type RecordedRequest } from '../../foundation/testing/sessionTestKit';
import { useTestRoot } from '../../foundation/testing/testRoot';
import { click, deferred, flushPromises, SERVER, TOKEN, typeInto } from '../testing/composerTestKit';
import { fakeIdentity, resetFakeIdentity } from '../testing/fakeIdentity';
import type { GifItem } from './gifItem';
import { GifPicker } from './GifPicker';

vi.mock('../../foundation/identity/IdentityGate', async () => ({
  useIdentity: (await import('../testing/fakeIdentity')).useFakeIdentity,
}));

const view = useTestRoot();
const ANCHOR = { top: 700, bottom: 736, left: 600, right: 640, width: 40 };

const gifOf = (id: string, gifWidth = 100, gifHeight = 100): GifItem => ({
  id,
  altText: `GIF ${id}`,
  gifUrl: `https://media.test/${id}-small.gif`,
  gifFullUrl: `https://media.test/${id}.gif`,
  gifWidth,
  gifHeight,
});

/** Answers of the GIF routes, by path and query; a deferred answer waits until the test releases it. */
let answers: Map<string, Response | Promise<Response>>;
let requests: RecordedRequest[];
let selected: GifItem[];
let closed: number;

const page = (ids: string[], hasMore = false) => jsonResponse({ results: ids.map((id) => gifOf(id)), hasMore });

beforeEach(() => {
  vi.useFakeTimers();
  resetFakeIdentity();
  installClient({ [SERVER]: TOKEN });
  answers = new Map();
  selected = [];
  closed = 0;
  requests = stubFetch((request) => {
    const url = new URL(request.url);
    const answer = answers.get(`${url.pathname}?${url.searchParams.toString()}`);
    return answer ?? page([]);
  });
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  resetApiClientForTests();
});

const trending = (n = 1) => `/api/gifs/trending?page=${n}&per_page=20`;
const searchFor = (q: string, n = 1) => `/api/gifs/search?q=${encodeURIComponent(q)}&page=${n}&per_page=20`;

function answer(path: string, response: Response | Promise<Response>) {
  answers.set(path, response);
}

async function open() {
  view.render(
    <GifPicker
      serverUrl={SERVER}
      anchorRect={ANCHOR}
      onSelect={(gif) => selected.push(gif)}
      onClose={() => {
        closed++;
      }}
    />,
  );
  await flushPromises();
}

const asked = () => requests.map((r) => r.url.slice(SERVER.length));
const picker = () => document.body.querySelector<HTMLElement>('[data-gif-picker]')!;
const searchBox = () => picker().querySelector<HTMLInputElement>('input')!;
const tab = (label: string) => [...picker().querySelectorAll<HTMLButtonElement>('[role="tab"]')].find((b) => b.textContent === label)!;
const activeTab = () => picker().querySelector('[role="tab"][aria-selected="true"]')!.textContent;
const columns = () => [...picker().querySelectorAll('[data-gif-results] > div:first-child > div')].map((column) => [...column.querySelectorAll<HTMLElement>('[data-gif-id]')].map((tile) => tile.dataset.gifId));
const shownIds = () => columns().flat();
const areaText = () => picker().querySelector('[data-gif-results]')!.textContent;

function scrollToEnd(remaining: number) {
  const area = picker().querySelector<HTMLElement>('[data-gif-results]')!;
  Object.defineProperty(area, 'scrollHeight', { value: 1000, configurable: true });
  Object.defineProperty(area, 'clientHeight', { value: 300, configurable: true });
  act(() => {
    area.scrollTop = 700 - remaining;
    area.dispatchEvent(new Event('scroll'));
  });
}

async function hover(id: string) {
  const tile = picker().querySelector<HTMLElement>(`[data-gif-id="${id}"]`)!;
  act(() => tile.dispatchEvent(new MouseEvent('mouseover', { bubbles: true })));
  return tile.querySelector<HTMLButtonElement>('button');
}

describe('GifPicker', () => {
  it('opens on trending page 1 with the search box focused, dealt into two columns', async () => {
    answer(trending(), jsonResponse({ results: [gifOf('a'), gifOf('b', 100, 200), gifOf('c')], hasMore: false }));
    await open();
    expect(asked()).toEqual([trending()]);
    expect(requests[0]!.headers.get('Authorization')).toBe(`Bearer ${TOKEN}`);
    expect(document.activeElement).toBe(searchBox());
    expect(searchBox().placeholder).toBe('Search KLIPY');
    expect(activeTab()).toBe('Trending');
    expect(columns()).toEqual([['a', 'c'], ['b']]);
  });

  it('searches 400 ms after the last keystroke; a cleared box loads trending while Search stays active', async () => {
    answer(searchFor('dog'), page(['d1']));
    await open();
    typeInto(searchBox(), 'd');
    act(() => vi.advanceTimersByTime(300));
    typeInto(searchBox(), 'do');
    act(() => vi.advanceTimersByTime(300));
    typeInto(searchBox(), 'dog');
    act(() => vi.advanceTimersByTime(399));
    expect(asked()).toEqual([trending()]);
    expect(activeTab()).toBe('Search');
    act(() => vi.advanceTimersByTime(1));
    await flushPromises();
    expect(asked()).toEqual([trending(), searchFor('dog')]);
    expect(shownIds()).toEqual(['d1']);

    typeInto(searchBox(), '');
    act(() => vi.advanceTimersByTime(400));
    await flushPromises();
    expect(asked().at(-1)).toBe(trending());
    expect(activeTab()).toBe('Search');
  });

  it('drops a slow answer to an earlier query', async () => {
    const slow = deferred<Response>();
    answer(searchFor('do'), slow.promise);
    answer(searchFor('dog'), page(['dog1']));
    await open();
    typeInto(searchBox(), 'do');
    act(() => vi.advanceTimersByTime(400));
    typeInto(searchBox(), 'dog');
    act(() => vi.advanceTimersByTime(400));
    await flushPromises();
    expect(shownIds()).toEqual(['dog1']);
    slow.resolve(page(['do1']));
    await flushPromises();
    expect(shownIds()).toEqual(['dog1']);
  });

  it('drops a trending answer that arrives after the Saved tab was chosen', async () => {
    const slow = deferred<Response>();
    answer(trending(), slow.promise);
    fakeIdentity.setState({ identity: { ...fakeIdentity.getState().identity, favGifs: [gifOf('fav')] } });
    await open();
    click(tab('★ Saved'));
    slow.resolve(page(['t1']));
    await flushPromises();
    expect(shownIds()).toEqual(['fav']);
    click(tab('Trending'));
    await flushPromises();
    expect(asked()).toEqual([trending(), trending()]);
  });

  it('pages while more results exist, once per page, and stops when there are none', async () => {
    answer(trending(), page(['a', 'b'], true));
    const second = deferred<Response>();
    answer(trending(2), second.promise);
    await open();
    scrollToEnd(120);
    expect(asked()).toEqual([trending()]);
    scrollToEnd(60);
    scrollToEnd(10);
    expect(asked()).toEqual([trending(), trending(2)]);
    expect(areaText()).toContain('Loading more…');
    second.resolve(page(['c'], false));
    await flushPromises();
    expect(shownIds().sort()).toEqual(['a', 'b', 'c']);
    scrollToEnd(0);
    expect(asked()).toEqual([trending(), trending(2)]);
  });

  it.each<[string, () => void, string]>([
    ['loading', () => answer(trending(), new Promise(() => {})), 'Loading…'],
    ['nothing trending', () => {}, 'No GIFs available.'],
    ['a failed request', () => answer(trending(), jsonResponse({ error: 'down' }, 502)), 'No GIFs available.'],
  ])('says so while %s', async (_case, arrange, text) => {
    arrange();
    await open();
    expect(areaText()).toBe(text);
  });

  it('says "No results." for a search that found nothing, and the saved tab explains itself', async () => {
    await open();
    typeInto(searchBox(), 'zzz');
    act(() => vi.advanceTimersByTime(400));
    await flushPromises();
    expect(areaText()).toBe('No results.');
    click(tab('★ Saved'));
    expect(areaText()).toBe('No saved GIFs yet. Star a GIF to save it here.');
  });

  it('starring a trending GIF makes it the first saved GIF; unstarring it there removes it at once', async () => {
    fakeIdentity.setState({ identity: { ...fakeIdentity.getState().identity, favGifs: [gifOf('old')] } });
    answer(trending(), jsonResponse({ results: [{ ...gifOf('new'), rating: 'g' }], hasMore: false }));
    await open();
    const star = (await hover('new'))!;
    expect(star.title).toBe('Add to favourites');
    click(star);
    expect(fakeIdentity.getState().added).toEqual([gifOf('new')]);
    expect(selected).toEqual([]);
    click(tab('★ Saved'));
    expect(shownIds()).toEqual(['new', 'old']);
    const saved = (await hover('new'))!;
    expect(saved.title).toBe('Remove from favourites');
    click(saved);
    expect(shownIds()).toEqual(['old']);
  });

  it('knows a GIF saved from a message, whose id is its address, and unsaves every copy', async () => {
    const fromMessage = { ...gifOf('a'), id: gifOf('a').gifFullUrl };
    fakeIdentity.setState({ identity: { ...fakeIdentity.getState().identity, favGifs: [fromMessage] } });
    answer(trending(), page(['a']));
    await open();
    const star = (await hover('a'))!;
    expect(star.title).toBe('Remove from favourites');
    click(star);
    expect(fakeIdentity.getState().removed).toEqual([fromMessage.id]);
    expect(fakeIdentity.getState().identity.favGifs).toEqual([]);
  });

  it('a pressed tile is selected and the picker closes', async () => {
    answer(trending(), page(['a']));
    await open();
    click(picker().querySelector('[data-gif-id="a"]')!);
    expect(selected).toEqual([gifOf('a')]);
    expect(closed).toBe(1);
  });

  it.each<[string, () => void, number]>([
    ['Escape', () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })), 1],
    ['a press outside', () => document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, clientX: 10, clientY: 10 })), 1],
    ['not a press on the GIF button', () => document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, clientX: 620, clientY: 710 })), 0],
    ['not a press inside', () => searchBox().dispatchEvent(new MouseEvent('mousedown', { bubbles: true })), 0],
  ])('closes on %s', async (_case, act_, times) => {
    await open();
    act(() => vi.advanceTimersByTime(0));
    act(act_);
    expect(closed).toBe(times);
  });

  it('shows the attribution and is placed above its button, centred', async () => {
    await open();
    expect(picker().querySelector('[aria-label="Powered by Klipy"]')).not.toBeNull();
    expect(picker().style.top).toBe('292px');
    expect(picker().style.left).toBe('450px');
  });
});
