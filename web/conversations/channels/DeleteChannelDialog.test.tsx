import { MantineProvider } from '@mantine/core';
import { describe, expect, it } from 'vitest';
import { isolatedTexts, OVERRIDE_NAME } from '../../foundation/testing/isolation';
import { useTestRoot } from '../../foundation/testing/testRoot';
import { DeleteChannelDialog } from './DeleteChannelDialog';

describe('DeleteChannelDialog', () => {
  const view = useTestRoot();

  it("quotes the channel's name direction-isolated in its title", () => {
    view.render(
      <MantineProvider>
        <DeleteChannelDialog channel={{ id: 'c1', name: OVERRIDE_NAME, type: 'text', position: 0 }} onClose={() => undefined} onConfirm={async () => null} />
      </MantineProvider>,
    );
    expect(document.body.textContent).toContain(`Delete #${OVERRIDE_NAME}?`);
    expect(isolatedTexts(document.body)).toEqual([OVERRIDE_NAME]);
  });
});
