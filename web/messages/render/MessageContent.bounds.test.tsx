// How much of a message is drawn: a text past a server's own limit is cut with a note, and only
// the message's first lines, up to the Markdown budget, are read as Markdown.
import { beforeEach, describe, expect, it } from 'vitest';
import { resetStore } from '../../foundation/testing/rootTestKit';
import { useTestRoot } from '../../foundation/testing/testRoot';
import { SHOWN_TEXT_MAX_CHARS } from '../../foundation/textBounds';
import { SERVER } from '../testing/contentTestKit';
import { MARKDOWN_MAX_CHARS, MARKDOWN_MAX_MARKS } from './markdownBudget';
import { MessageContent } from './MessageContent';

const ME = { publicKey: 'M'.repeat(43), username: 'Robin' };
const view = useTestRoot();

beforeEach(() => resetStore());

function show(content: string) {
  view.render(<MessageContent content={content} serverUrl={SERVER} identity={ME} />);
  return view.container;
}

describe('the bounds of a drawn message', () => {
  it("cuts a text past a server's own limit and says how much was left out", () => {
    const root = show('word '.repeat(200_000));
    const note = root.querySelector('[data-content-cut]')!;
    expect(note.textContent).toBe('… 996,000 more characters not shown');
    const drawn = root.querySelector('[data-message-content]')!.textContent!.length - note.textContent!.length;
    expect(drawn).toBe(SHOWN_TEXT_MAX_CHARS);
  });

  it('draws a text within the limit whole, without a note', () => {
    const root = show('x'.repeat(SHOWN_TEXT_MAX_CHARS));
    expect(root.querySelector('[data-content-cut]')).toBeNull();
    expect(root.textContent).toBe('x'.repeat(SHOWN_TEXT_MAX_CHARS));
  });

  it('reads only the first lines, within the budget, as Markdown', () => {
    const root = show(`*first*\n${'x'.repeat(MARKDOWN_MAX_CHARS)}\n*last*`);
    expect([...root.querySelectorAll('em')].map((em) => em.textContent)).toEqual(['first']);
    expect(root.textContent).toContain('*last*');
  });

  it('reads no further lines as Markdown once the message has used up its Markdown marks', () => {
    const marks = '>'.repeat(MARKDOWN_MAX_MARKS - 4);
    const root = show(`${marks} *deep*\n${'*'.repeat(5)}\n*last*`);
    expect([...root.querySelectorAll('em')].map((em) => em.textContent)).toEqual(['deep']);
    expect(root.textContent).toContain('*last*');
  });
});
