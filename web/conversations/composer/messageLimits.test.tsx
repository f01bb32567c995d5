// The longest message the composer sends is drawn as Markdown to its end: the limit fits within
// the budget of text the message view reads as Markdown.
import { beforeEach, describe, expect, it } from 'vitest';
import { resetStore } from '../../foundation/testing/rootTestKit';
import { useTestRoot } from '../../foundation/testing/testRoot';
import { MARKDOWN_MAX_CHARS } from '../../messages/render/markdownBudget';
import { MessageContent } from '../../messages/render/MessageContent';
import { SERVER } from '../../messages/testing/contentTestKit';
import { MESSAGE_MAX_LENGTH } from './messageLimits';

const ME = { publicKey: 'M'.repeat(43), username: 'Robin' };
const view = useTestRoot();

beforeEach(() => resetStore());

function show(content: string) {
  view.render(<MessageContent content={content} serverUrl={SERVER} identity={ME} />);
  return view.container;
}

describe('the longest message', () => {
  it('reads every message the composer can send as Markdown throughout', () => {
    const text = `${'x'.repeat(MESSAGE_MAX_LENGTH - 8)}\n*last*`;
    expect(text.length).toBeLessThanOrEqual(MESSAGE_MAX_LENGTH);
    expect(MARKDOWN_MAX_CHARS).toBeGreaterThanOrEqual(MESSAGE_MAX_LENGTH);
    const root = show(text);
    expect([...root.querySelectorAll('em')].map((em) => em.textContent)).toEqual(['last']);
  });
});
