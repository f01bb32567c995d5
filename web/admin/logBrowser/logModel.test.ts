import { describe, expect, it } from 'vitest';
import type { AuditEntry } from '../audit/auditFormat';
import {
  admitsLogBrowser,
  channelOptions,
  formatFileSize,
  historyQuery,
  logPagePath,
  mediaQuery,
  mergeAllRows,
  messagesQuery,
  readMedia,
  readMessages,
  userOptions,
  type LogMediaEntry,
  type LogMessageEntry,
  type LogScope,
} from './logModel';

describe('formatFileSize', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1_048_575, '1024.0 KB'],
    [1_048_576, '1.0 MB'],
    [5_767_168, '5.5 MB'],
  ])('%i bytes is %s', (bytes, text) => expect(formatFileSize(bytes)).toBe(text));
});

describe('the query of each list from the scope, and the page path', () => {
  const scope: LogScope = { channelId: 'c1', userKey: 'K+1', filter: "activityName = 'kick'" };
  const empty: LogScope = { channelId: '', userKey: '', filter: '' };
  const T = '2026-03-01T12:00:00.000Z';
  it.each<[string, string, string]>([
    ['history, empty scope', logPagePath('/log-browser/history', historyQuery(empty)), '/log-browser/history'],
    ['history, first page', logPagePath('/log-browser/history', historyQuery(scope)), "/log-browser/history?actorPublicKey=K%2B1&filter=activityName%20%3D%20'kick'"],
    ['messages with channel and sender', logPagePath('/log-browser/messages', messagesQuery({ ...scope, filter: '' })), '/log-browser/messages?channelId=c1&senderId=K%2B1'],
    ['media by uploader; the channel does not apply', logPagePath('/log-browser/media', mediaQuery({ ...scope, filter: '' })), '/log-browser/media?uploaderKey=K%2B1'],
    ['a later page asks from the cursor, inclusively', logPagePath('/log-browser/history', historyQuery(empty), T), `/log-browser/history?before=${encodeURIComponent(T)}&inclusive=true`],
    ['a later page keeps the scope', logPagePath('/log-browser/messages', messagesQuery({ ...empty, channelId: 'c1' }), T), `/log-browser/messages?channelId=c1&before=${encodeURIComponent(T)}&inclusive=true`],
  ])('%s', (_name, path, expected) => expect(path).toBe(expected));
});

describe('filter menu options', () => {
  it('channels: all first, then the voice/text mark, the name, "(deleted)" and the id', () => {
    expect(
      channelOptions([
        { id: 'c1', name: 'general', type: 'text' },
        { id: 'v1', name: 'talk', type: 'voice' },
        { id: 'c9', name: 'old', type: 'text', deletedAt: '2026-01-01T00:00:00Z' },
      ]),
    ).toEqual([
      { value: '', label: 'All channels' },
      { value: 'c1', label: '#general — c1' },
      { value: 'v1', label: '🔊talk — v1' },
      { value: 'c9', label: '#old (deleted) — c9' },
    ]);
  });
  it('users: all first, then the name (or 8 key characters), the status and 12 key characters', () => {
    const key = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ';
    expect(userOptions([{ publicKey: key, username: 'ann', status: 'online' }, { publicKey: key, status: 'offline' }])).toEqual([
      { value: '', label: 'All users' },
      { value: key, label: 'ann (online) — ABCDEFGHIJKL…' },
      { value: key, label: 'ABCDEFGH (offline) — ABCDEFGHIJKL…' },
    ]);
  });
});

describe('mergeAllRows', () => {
  const audit = (id: string, timestamp: string): AuditEntry => ({ id, activityName: 'kick', actor: { publicKey: 'K' }, target: null, timestamp });
  const message = (id: number, timestamp: string): LogMessageEntry => ({ id, channelId: 'c', senderId: 'S', content: 'x', timestamp });
  const file = (id: string, createdAt: string): LogMediaEntry => ({ id, url: '/u/f', mimeType: 'text/plain', sizeBytes: 1, uploaderKey: 'U', createdAt });
  const t = (s: number) => `2026-03-01T12:00:0${s}.000Z`;
  it.each<[string, AuditEntry[], LogMessageEntry[], LogMediaEntry[], string[]]>([
    ['newest first across the three lists', [audit('a1', t(1)), audit('a3', t(3))], [message(2, t(2))], [file('f4', t(4))], ['file:f4', 'activity:a3', 'message:2', 'activity:a1']],
    ['equal times keep history, messages, files', [audit('a', t(5))], [message(1, t(5))], [file('f', t(5))], ['activity:a', 'message:1', 'file:f']],
    ['nothing at all', [], [], [], []],
  ])('%s', (_name, history, messages, media, expected) =>
    expect(mergeAllRows(history, messages, media).map((r) => `${r.kind}:${String(r.entry.id)}`)).toEqual(expected),
  );
});

describe('admitsLogBrowser', () => {
  it.each<[unknown, boolean]>([
    [{ role: 'owner' }, true],
    [{ role: 'owner', permissions: [] }, true],
    [{ role: 'member', permissions: ['access_log_browser'] }, true],
    [{ role: 'admin', permissions: ['view_audit_log'] }, false],
    [{ role: 'member' }, false],
    [null, false],
    [['access_log_browser'], false],
  ])('%j -> %s', (body, admitted) => expect(admitsLogBrowser(body)).toBe(admitted));
});

describe('answer readers', () => {
  it('keep rows with the needed fields and refuse what is not a list', () => {
    expect(readMessages({ rows: [] })).toBeNull();
    expect(readMessages([{ id: 1, channelId: 'c', senderId: 'S', content: 'x', timestamp: 't', deletedAt: 'd' }, { id: 2 }])).toEqual([
      { id: 1, channelId: 'c', senderId: 'S', content: 'x', timestamp: 't', deletedAt: 'd' },
    ]);
    expect(readMedia([{ id: 'f', url: '/a', mimeType: 'image/png', sizeBytes: 10, uploaderKey: 'U', createdAt: 't' }, 'junk'])).toHaveLength(1);
  });
});
