import { describe, expect, it } from 'vitest';
import { isolatedTexts, OVERRIDE_NAME } from '../../../foundation/testing/isolation';
import { useTestRoot } from '../../../foundation/testing/testRoot';
import { StatusLine } from './StatusLine';

describe('StatusLine', () => {
  const view = useTestRoot();

  it("draws the typing member's name direction-isolated, then the fixed text", () => {
    view.render(<StatusLine viewingHistory={false} newMessagesWhileAway={0} typingUser={OVERRIDE_NAME} onReturnToPresent={() => undefined} />);
    const line = view.container.querySelector('[data-typing-line]')!;
    expect(line.textContent).toBe(`${OVERRIDE_NAME} is typing...`);
    expect(isolatedTexts(line)).toEqual([OVERRIDE_NAME]);
  });
});
