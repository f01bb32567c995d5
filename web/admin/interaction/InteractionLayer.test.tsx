import { act, type MouseEvent } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../foundation/store/appStore';
import { OVERRIDE_NAME, isolatedTexts } from '../../foundation/testing/isolation';
import { acting, alertText, buttonLabelled, dialogPanel, typeInto } from '../../foundation/testing/railTestKit';
import { fakeServer, json, resetStore, type Answer } from '../../foundation/testing/rootTestKit';
import { testMember } from '../../foundation/testing/testMember';
import { useTestRoot } from '../../foundation/testing/testRoot';
import { InteractionLayer } from './InteractionLayer';
import { useInteractionState, type InteractionControls } from './useInteractionState';

const api = vi.hoisted(() => ({ authedFetch: vi.fn() }));
vi.mock('../../foundation/session/apiClient', () => ({ authedFetch: api.authedFetch }));

const SERVER = 'https://chat.example';
const ME = 'K-me';
const TESS = 'K-tess';
// A fixed clock: 2026-12-17 12:00:00 UTC.
const NOW = Date.UTC(2026, 11, 17, 12, 0, 0);

let controls: InteractionControls;
function Harness() {
  controls = useInteractionState();
  return <InteractionLayer controls={controls} viewerKey={ME} />;
}

function serve(answers: Record<string, Answer>) {
  const server = fakeServer(answers);
  api.authedFetch.mockImplementation(server.authedFetch);
}

/** The POSTs made (the card's role block also asks for the server's roles). */
const sent = () =>
  api.authedFetch.mock.calls.filter(([, , init]) => (init as RequestInit).method === 'POST').map(([, path, init]) => ({ path, body: JSON.parse(((init as RequestInit).body as string) ?? 'null') }));

const tessRecord = () => useAppStore.getState().members[SERVER]!.find((m) => m.publicKey === TESS)!;

function pointer(x: number, y: number): Pick<MouseEvent, 'preventDefault' | 'stopPropagation' | 'clientX' | 'clientY'> {
  return { preventDefault: () => undefined, stopPropagation: () => undefined, clientX: x, clientY: y };
}

function menuLabels(): string[] {
  return [...document.querySelectorAll('[role="menuitem"]')].map((e) => e.textContent ?? '');
}

function pressMenu(label: string) {
  [...document.querySelectorAll<HTMLElement>('[role="menuitem"]')].find((e) => e.textContent === label)!.click();
}

describe('the card, menu and dialogs of a member', () => {
  const view = useTestRoot();

  beforeEach(() => {
    resetStore();
    api.authedFetch.mockReset();
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(NOW);
    const store = useAppStore.getState();
    store.setMembers(SERVER, [testMember(ME, 'Me', { role: 'owner' }), testMember(TESS, 'Tess', { joinedAt: '2025-03-04T10:00:00Z' })]);
    store.setMyPermissions(SERVER, ['kick_members', 'ban_members', 'moderate_voice', 'moderate_timeout']);
  });

  afterEach(() => vi.useRealTimers());

  async function openFor(publicKey: string, how: 'card' | 'menu') {
    await act(async () => view.render(<Harness />));
    const user = useAppStore.getState().members[SERVER]!.find((m) => m.publicKey === publicKey)!;
    await acting(() => {
      if (how === 'card') controls.openProfile({ publicKey, serverUrl: SERVER, user }, { left: 10, top: 10, right: 200 });
      else controls.onContextMenu({ publicKey, serverUrl: SERVER, user }, pointer(50, 60));
    });
  }

  it('shows the member on the card and sends a friend request from it', async () => {
    serve({ 'POST /friends/request': { id: '7', recipientId: TESS, createdAt: new Date(NOW).toISOString() } });
    await openFor(TESS, 'card');
    const card = document.querySelector(`[data-profile-card="${TESS}"]`)!;
    expect(card.textContent).toContain('Tess');
    expect(card.textContent).toContain('Member Since');
    expect(buttonLabelled(card, 'Kick')).not.toBeNull();
    await acting(() => buttonLabelled(card, 'Add Friend')!.click());
    expect(sent()).toEqual([{ path: '/friends/request', body: { recipientPublicKey: TESS } }]);
    expect(buttonLabelled(card, 'Request Sent')!.disabled).toBe(true);
  });

  it('the viewer\u2019s own card has no friend block and no moderation', async () => {
    await openFor(ME, 'card');
    const card = document.querySelector(`[data-profile-card="${ME}"]`)!;
    // The base role as the server writes it.
    const baseRole = card.querySelector<HTMLElement>('[data-base-role]')!;
    expect(baseRole.textContent).toBe('owner');
    expect(getComputedStyle(baseRole).textTransform).not.toBe('capitalize');
    expect(card.textContent).not.toContain('Add Friend');
    expect(buttonLabelled(card, 'Kick')).toBeNull();
    expect(buttonLabelled(card, 'Ban')).toBeNull();
  });

  it('sends a ban for 0.5 hours as now + 30 minutes in UTC, with the trimmed reason', async () => {
    serve({ 'POST /admin/ban': {} });
    await openFor(TESS, 'menu');
    await acting(() => pressMenu('Ban from Server'));
    const dialog = dialogPanel()!;
    expect(dialog.textContent).toContain('Ban Tess');
    await acting(() => buttonLabelled(dialog, 'For a duration')!.click());
    await acting(() => typeInto(dialog.querySelector('[data-duration-value]')!, '0.5'));
    const unit = dialog.querySelector<HTMLSelectElement>('[data-duration-unit]')!;
    await acting(() => {
      unit.value = 'hours';
      unit.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await acting(() => typeInto(dialog.querySelector('[data-reason-input]')!, '  spam  '));
    await acting(() => buttonLabelled(dialog, 'Ban Member')!.click());
    expect(sent()).toEqual([
      { path: '/admin/ban', body: { targetPublicKey: TESS, reason: 'spam', banType: 'duration', banUntil: new Date(NOW + 1_800_000).toISOString() } },
    ]);
    expect(dialogPanel()).toBeNull();
  });

  it.each([
    ['1e400', 'Please enter a valid duration'],
    ['', 'Please enter a valid duration'],
  ])('refuses a timeout of "%s" without sending anything', async (value, message) => {
    serve({});
    await openFor(TESS, 'menu');
    await acting(() => pressMenu('Timeout'));
    const dialog = dialogPanel()!;
    expect(buttonLabelled(dialog, 'Permanent')).toBeNull();
    expect([...dialog.querySelectorAll('option')].map((o) => o.textContent)).toEqual(['Hours', 'Days']);
    await acting(() => typeInto(dialog.querySelector('[data-duration-value]')!, value));
    await acting(() => buttonLabelled(dialog, 'Timeout')!.click());
    expect(alertText(dialog)).toBe(message);
    expect(sent()).toEqual([]);
  });

  it('times out until a date as an ISO UTC time and marks the member timed out', async () => {
    serve({ 'POST /moderation/timeout': {} });
    await openFor(TESS, 'menu');
    await acting(() => pressMenu('Timeout'));
    const dialog = dialogPanel()!;
    await acting(() => buttonLabelled(dialog, 'Until date')!.click());
    const picker = dialog.querySelector<HTMLInputElement>('[data-duration-date]')!;
    const past = new Date(NOW - 3_600_000);
    const localText = (d: Date) =>
      `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}T${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`;
    await acting(() => typeInto(picker, localText(past)));
    await acting(() => buttonLabelled(dialog, 'Timeout')!.click());
    expect(alertText(dialog)).toBe('Please choose a time in the future');
    expect(sent()).toEqual([]);

    const later = new Date(NOW + 2 * 86_400_000);
    await acting(() => typeInto(picker, localText(later)));
    await acting(() => buttonLabelled(dialog, 'Timeout')!.click());
    expect(sent()).toEqual([{ path: '/moderation/timeout', body: { targetPublicKey: TESS, banType: 'date', banUntil: later.toISOString() } }]);
    expect(tessRecord().timedOut).toBe(true);
  });

  it('shows the server\u2019s refusal of a kick and keeps the dialog open', async () => {
    serve({ 'POST /admin/kick': () => json({ error: 'Missing permission kick_members' }, 403) });
    await openFor(TESS, 'card');
    await acting(() => buttonLabelled(document.querySelector('[data-profile-card]')!, 'Kick')!.click());
    const dialog = dialogPanel()!;
    await acting(() => buttonLabelled(dialog, 'Kick Member')!.click());
    expect(alertText(dialog)).toBe('Missing permission kick_members');
    expect(sent()).toEqual([{ path: '/admin/kick', body: { targetPublicKey: TESS } }]);
  });

  it.each([
    ['Server Deafen', '/moderation/server-deafen', 200, { serverMuted: true, serverDeafened: true }],
    ['Server Deafen', '/moderation/server-deafen', 403, { serverMuted: false, serverDeafened: false }],
    ['Server Mute', '/moderation/server-mute', 200, { serverMuted: true, serverDeafened: false }],
  ])('"%s" sends %s at once; answer %i', async (label, path, status, expected) => {
    serve({ [`POST ${path}`]: () => json({}, status) });
    await openFor(TESS, 'menu');
    await acting(() => pressMenu(label));
    expect(sent()).toEqual([{ path, body: { targetPublicKey: TESS } }]);
    const { serverMuted, serverDeafened } = tessRecord();
    expect({ serverMuted, serverDeafened }).toEqual(expected);
  });

  it.each([
    ['Kick from Server', 'Kick '],
    ['Ban from Server', 'Ban '],
    ['Timeout', 'Timeout '],
  ])('a name with a direction override is drawn isolated on the card and in "%s"', async (entry, before) => {
    useAppStore.getState().setMembers(SERVER, [testMember(ME, 'Me', { role: 'owner' }), testMember(TESS, OVERRIDE_NAME, { nickname: 'x\u202Ey' })]);
    await openFor(TESS, 'card');
    const card = document.querySelector(`[data-profile-card="${TESS}"]`)!;
    expect(isolatedTexts(card)).toEqual(expect.arrayContaining(['x\u202Ey', OVERRIDE_NAME]));
    await acting(() => controls.onContextMenu({ publicKey: TESS, serverUrl: SERVER, user: tessRecord() }, pointer(50, 60)));
    await acting(() => pressMenu(entry));
    const title = dialogPanel()!.querySelector('h2')!;
    expect(title.textContent).toBe(`${before}x\u202Ey`);
    expect(isolatedTexts(title)).toEqual(['x\u202Ey']);
  });

  it('after a deafen the menu offers only its removal', async () => {
    serve({ 'POST /moderation/server-deafen': {} });
    await openFor(TESS, 'menu');
    await acting(() => pressMenu('Server Deafen'));
    await acting(() => controls.onContextMenu({ publicKey: TESS, serverUrl: SERVER, user: tessRecord() }, pointer(5, 5)));
    const labels = menuLabels().join('|');
    expect(labels).toContain('Remove Server Deafen');
    expect(labels).not.toContain('Server Mute');
  });
});
