// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installClient, jsonResponse, stubFetch } from '../testing/sessionTestKit';
import { chatHistoryPath, fetchChatHistory, receivedRows, type HistoryAnswer, type HistoryCursor } from './chatHistory';

const SERVER = 'https://chat.example.com';

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('chatHistoryPath', () => {
  it.each<[HistoryCursor, string]>([
    [null, '/chat-history?channel=general'],
    [{ since: '2024-05-01T10:00:00.000Z' }, '/chat-history?channel=general&since=2024-05-01T10%3A00%3A00.000Z'],
    [{ before: '2024-05-01T10:00:00.000Z' }, '/chat-history?channel=general&before=2024-05-01T10%3A00%3A00.000Z'],
    [{ around: 42 }, '/chat-history?channel=general&around=42'],
  ])('%j', (cursor, expected) => {
    expect(chatHistoryPath('general', cursor)).toBe(expected);
  });

  it('keeps a channel id from adding parameters', () => {
    expect(chatHistoryPath('a&since=x', null)).toBe('/chat-history?channel=a%26since%3Dx');
  });
});

const ROW = { id: 1, content: 'hi', roomId: 'general', senderId: 'pk', senderName: 'ann', timestamp: '2026-01-01T00:00:00.000Z' };

describe('fetchChatHistory', () => {
  it.each<[string, () => Response, HistoryAnswer]>([
    ['an array', () => jsonResponse([ROW]), { ok: true, status: 200, page: [ROW] as never }],
    ['an array with junk, counted as sent', () => jsonResponse([null, ROW, { id: 1 }, 'x']), { ok: true, status: 200, page: [ROW] as never, received: 4 }],
    ['an object is no page', () => jsonResponse({ messages: [] }), { ok: true, status: 200, page: null }],
    ['a body that is not JSON', () => new Response('<html>', { status: 200 }), { ok: true, status: 200, page: null }],
    ['a refusal', () => jsonResponse({ error: 'no' }, 403), { ok: false, status: 403, page: null }],
  ])('%s', async (_name, answer, expected) => {
    installClient({ [SERVER]: 'tok' });
    const requests = stubFetch(() => answer());
    expect(await fetchChatHistory(SERVER, 'general', null)).toEqual(expected);
    expect(requests[0]!.headers.get('Authorization')).toBe('Bearer tok');
  });

  it('fails when no answer comes', async () => {
    installClient({ [SERVER]: 'tok' });
    stubFetch(() => Promise.reject(new TypeError('Failed to fetch')));
    await expect(fetchChatHistory(SERVER, 'general', null)).rejects.toThrow('Failed to fetch');
  });
});

describe('receivedRows', () => {
  it.each([
    [{ ok: true, status: 200, page: [ROW, ROW] as never }, 2],
    [{ ok: true, status: 200, page: [ROW] as never, received: 100 }, 100],
    [{ ok: false, status: 500, page: null }, 0],
  ])('%j -> %i', (answer, rows) => {
    expect(receivedRows(answer)).toBe(rows);
  });
});
