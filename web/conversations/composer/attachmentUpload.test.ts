import { describe, expect, it } from 'vitest';
import { attachmentMessageText, pastedImage, uploadFailureText } from './attachmentUpload';

describe('uploadFailureText', () => {
  it.each<[string, number, Parameters<typeof uploadFailureText>[1], string]>([
    ["the server's error text", 413, { json: true, value: { error: 'File too large' } }, 'File too large'],
    ['JSON without an error text', 500, { json: true, value: {} }, 'Upload failed (500)'],
    ['JSON that is no object', 500, { json: true, value: 'oops' }, 'Upload failed (500)'],
    ['an error that is no text', 400, { json: true, value: { error: 7 } }, 'Upload failed (400)'],
    ['a body that is not JSON', 502, { json: false }, 'HTTP 502'],
  ])('%s', (_case, status, body, text) => {
    expect(uploadFailureText(status, body)).toBe(text);
  });
});

describe('attachmentMessageText', () => {
  const A = 'https://chat.example.com/uploads/media/a.png';
  const B = 'https://chat.example.com/uploads/media/b.mp4';
  it.each([
    ['an image alone', '', [A], A],
    ['blank text', '  \n ', [A], A],
    ['text and two files', '  look  ', [A, B], `look\n${A}\n${B}`],
  ])('%s', (_case, text, addresses, expected) => {
    expect(attachmentMessageText(text, addresses)).toBe(expected);
  });
});

describe('pastedImage', () => {
  const file = (name: string, type: string) => new File(['x'], name, { type });
  const item = (type: string, asFile: File | null = null) => ({ kind: asFile ? 'file' : 'string', type, getAsFile: () => asFile });
  const png = file('a.png', 'image/png');
  const jpg = file('b.jpg', 'image/jpeg');
  it.each([
    ['plain text', [item('text/plain')], null],
    ['the first image', [item('text/plain'), item('image/png', png), item('image/jpeg', jpg)], png],
    ['nothing', [], null],
  ])('%s', (_case, items, expected) => {
    expect(pastedImage(items)).toBe(expected);
  });
});
