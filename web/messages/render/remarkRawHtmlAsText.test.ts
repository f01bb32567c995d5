import { expect, it } from 'vitest';
import { rawHtmlToText } from './remarkRawHtmlAsText';

it('turns inline HTML into text and block HTML into a paragraph of text', () => {
  const tree = {
    type: 'root',
    children: [
      { type: 'html', value: '<div onclick="x()">' },
      {
        type: 'paragraph',
        children: [
          { type: 'text', value: 'a ' },
          { type: 'html', value: '<img src=x onerror=alert(1)>' },
          { type: 'emphasis', children: [{ type: 'html', value: '<b>' }] },
        ],
      },
      { type: 'blockquote', children: [{ type: 'html', value: '<script>alert(1)</script>' }] },
    ],
  };
  rawHtmlToText(tree);
  expect(tree).toEqual({
    type: 'root',
    children: [
      { type: 'paragraph', children: [{ type: 'text', value: '<div onclick="x()">' }] },
      {
        type: 'paragraph',
        children: [
          { type: 'text', value: 'a ' },
          { type: 'text', value: '<img src=x onerror=alert(1)>' },
          { type: 'emphasis', children: [{ type: 'text', value: '<b>' }] },
        ],
      },
      { type: 'blockquote', children: [{ type: 'paragraph', children: [{ type: 'text', value: '<script>alert(1)</script>' }] }] },
    ],
  });
});
