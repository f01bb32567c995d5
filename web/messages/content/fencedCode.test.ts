import { describe, expect, it } from 'vitest';
import { splitFencedCode, type MessagePart } from './fencedCode';

const text = (value: string): MessagePart => ({ kind: 'text', text: value });
const code = (value: string, language = ''): MessagePart => ({ kind: 'code', language, code: value });

describe('splitFencedCode', () => {
  it.each<[string, string, MessagePart[]]>([
    ['no fence: one text part', 'a\nb `c`', [text('a\nb `c`')]],
    ['an empty message: nothing', '', []],
    ['a block with its language between text', 'intro\n```js\nconst a = 1;\n  return a;\n```\noutro', [
      text('intro'),
      code('const a = 1;\n  return a;', 'js'),
      text('outro'),
    ]],
    ['only the first word of the info is the language', '```ts title="x"\nlet x\n```', [code('let x', 'ts')]],
    ['tildes fence as well', '~~~\n```\nstill code\n~~~', [code('```\nstill code')]],
    ['a longer closing fence closes; a shorter one does not', '````\n```\nx\n`````', [code('```\nx')]],
    ['an unclosed fence runs to the end', 'a\n```py\nprint(1)\n\nprint(2)', [text('a'), code('print(1)\n\nprint(2)', 'py')]],
    ['an empty block', '```\n```', [code('')]],
    ['backquotes in a backquote fence\'s info: inline code, not a fence', '```a` b```', [text('```a` b```')]],
    ['a fence indented four spaces is no fence', '    ```\nx', [text('    ```\nx')]],
    ['the opening fence\'s indent is taken off the code lines', '  ```\n  a\n    b\n c\n  ```', [code('a\n  b\nc')]],
    ['carriage returns around fences', '```js\r\nx\r\n```\r\nafter', [code('x', 'js'), text('after')]],
    ['a blank line before a block stays with the text', 'a\n\n```\nx\n```', [text('a\n'), code('x')]],
    ['links and mentions inside a block stay code', '```\nhttps://a.test/x.png @everyone\n```', [code('https://a.test/x.png @everyone')]],
    ['two blocks', '```\na\n```\n```\nb\n```', [code('a'), code('b')]],
  ])('%s', (_case, message, parts) => {
    expect(splitFencedCode(message)).toEqual(parts);
  });
});
