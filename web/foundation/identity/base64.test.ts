import { describe, expect, it } from 'vitest';
import { base64ToBytes, base64UrlToBytes, bytesToBase64, bytesToBase64Url } from './base64';

function thrownBy(fn: () => unknown): unknown {
  try {
    fn();
  } catch (e) {
    return e;
  }
  throw new Error('expected a throw');
}

describe('standard Base64', () => {
  it('encodes with padding like the platform', () => {
    expect(bytesToBase64(new Uint8Array([]))).toBe('');
    expect(bytesToBase64(Uint8Array.of(0xfb))).toBe('+w==');
    expect(bytesToBase64(Uint8Array.of(0xfb, 0xff))).toBe('+/8=');
    expect(bytesToBase64(Uint8Array.of(0xfb, 0xff, 0xbf))).toBe('+/+/');
  });

  it('round-trips every byte value and inputs larger than one encoding slice', () => {
    const all = Uint8Array.from({ length: 256 }, (_, i) => i);
    expect(base64ToBytes(bytesToBase64(all))).toEqual(all);
    const big = Uint8Array.from({ length: 40_003 }, (_, i) => (i * 31) & 0xff);
    const text = bytesToBase64(big);
    expect(text).toBe(Buffer.from(big).toString('base64'));
    expect(base64ToBytes(text)).toEqual(big);
  });

  it('throws the decoder error of the platform on invalid text', () => {
    const expected = thrownBy(() => atob('ab$d')) as Error;
    const actual = thrownBy(() => base64ToBytes('ab$d')) as Error;
    expect(actual.name).toBe(expected.name);
    expect(actual.message).toBe(expected.message);
  });
});

describe('URL-safe Base64', () => {
  it('swaps the two symbols and drops padding', () => {
    expect(bytesToBase64Url(Uint8Array.of(0xfb, 0xff))).toBe('-_8');
    expect(bytesToBase64Url(Uint8Array.of(0xfb, 0xff, 0xbf))).toBe('-_-_');
    expect(bytesToBase64Url(new Uint8Array(32))).toHaveLength(43);
    expect(bytesToBase64Url(new Uint8Array(64))).toHaveLength(86);
  });

  it('decodes with or without padding', () => {
    expect(base64UrlToBytes('-_8')).toEqual(Uint8Array.of(0xfb, 0xff));
    expect(base64UrlToBytes('-_8=')).toEqual(Uint8Array.of(0xfb, 0xff));
    const bytes = Uint8Array.from({ length: 64 }, (_, i) => 255 - i);
    expect(base64UrlToBytes(bytesToBase64Url(bytes))).toEqual(bytes);
    expect(bytesToBase64Url(bytes)).toBe(Buffer.from(bytes).toString('base64url'));
  });
});
