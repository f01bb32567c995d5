import * as v from 'valibot';
import { describe, expect, it } from 'vitest';
import { editVersionSchema, gifSchema, uploadAnswerSchema } from './media';

const parse = (schema: v.GenericSchema, value: unknown) => {
  const result = v.safeParse(schema, value);
  return result.success ? result.output : null;
};

const GIF = { id: 'g1', altText: 'cat', gifUrl: '/p.gif', gifFullUrl: '/f.gif', gifWidth: 10, gifHeight: 20 };

describe('gifSchema', () => {
  it.each<[string, unknown, unknown]>([
    ['a fitting GIF, extra fields dropped', { ...GIF, rating: 'g' }, GIF],
    ['a numbered id, kept as text', { ...GIF, id: 7 }, { ...GIF, id: '7' }],
    ['an object alt text reads as ""', { ...GIF, altText: { t: 1 } }, { ...GIF, altText: '' }],
    ['a list', [GIF], null],
    ['null', null, null],
    ['an object id', { ...GIF, id: {} }, null],
    ['a text width', { ...GIF, gifWidth: '10' }, null],
    ['no full address', { ...GIF, gifFullUrl: '' }, null],
  ])('%s', (_name, value, expected) => {
    expect(parse(gifSchema, value)).toEqual(expected);
  });
});

describe('uploadAnswerSchema', () => {
  it.each<[unknown, boolean]>([
    [{ url: '/uploads/media/a.png' }, true],
    [{ url: 'https://elsewhere/a.png' }, false],
    [{ url: { path: '/a' } }, false],
    [['/a'], false],
    [null, false],
  ])('%j fits: %s', (value, fits) => {
    expect(parse(uploadAnswerSchema, value) !== null).toBe(fits);
  });
});

describe('editVersionSchema', () => {
  it.each<[unknown, unknown]>([
    [{ editedAt: 't', content: 'x', by: 'k' }, { editedAt: 't', content: 'x', by: 'k' }],
    [{ editedAt: 't', content: {} }, null],
    [[{ editedAt: 't', content: 'x' }], null],
  ])('%j', (value, expected) => {
    expect(parse(editVersionSchema, value)).toEqual(expected);
  });
});
