import { MantineProvider } from '@mantine/core';
import { act } from 'react';
import { beforeEach, describe, expect, it } from 'vitest';
import { useAppStore } from '../../foundation/store/appStore';
import { isolatedTexts, OVERRIDE_NAME } from '../../foundation/testing/isolation';
import { useTestRoot } from '../../foundation/testing/testRoot';
import { SafetyNumberDialog } from './SafetyNumberDialog';
import { BEA, friendOf } from './testing/dmTestKit';

const view = useTestRoot();

async function settle() {
  for (let i = 0; i < 5; i++) await act(async () => new Promise((resolve) => setTimeout(resolve, 0)));
}

beforeEach(() => {
  localStorage.clear();
  useAppStore.setState({ friends: [friendOf(BEA)] });
});

async function show(mine: string, theirs: string, onClose = () => {}) {
  const friend = { ...friendOf(BEA), encryptionPublicKey: theirs };
  view.render(
    <MantineProvider>
      <SafetyNumberDialog open onClose={onClose} myEncryptionPublicKey={mine} friend={friend} />
    </MantineProvider>,
  );
  await settle();
  return document.body.querySelector('[data-safety-number]')?.textContent;
}

describe('the safety number', () => {
  // Fixed keys and the numbers worked out apart from the program (SHA-256 of the smaller key
  // first, five big-endian words modulo 100,000).
  it.each([
    ['AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=', 'ICEiIyQlJicoKSorLC0uLzAxMjM0NTY3ODk6Ozw9Pj8=', '18604 69922 06925 77839 46127'],
    ['//////////////////////////////////////////8=', 'AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAE=', '40060 31131 79649 50924 09599'],
    ['BwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwE=', 'BwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwI=', '77664 83653 20664 08991 00429'],
  ])('%s with %s: %s, whichever key is one\'s own', async (a, b, expected) => {
    expect(await show(a, b)).toBe(expected);
    view.remount();
    expect(await show(b, a)).toBe(expected);
  });

  it('the texts, and "Numbers Match — Mark Verified" marks the friend and closes', async () => {
    let closed = 0;
    await show('AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=', BEA.encryptionPublicKey, () => closed++);
    const dialog = document.body.querySelector('[role="dialog"]')!;
    expect(dialog.textContent).toContain('Verify Bea');
    expect(dialog.textContent).toContain("never by sending it through this app's own chat");
    const mark = [...dialog.querySelectorAll('button')].find((b) => b.textContent === 'Numbers Match — Mark Verified')!;
    expect(mark.disabled).toBe(false);
    act(() => mark.click());
    expect(useAppStore.getState().friends[0]!.safetyNumberVerified).toBe(true);
    expect(closed).toBe(1);
  });
});

it("quotes the friend's name direction-isolated in the title", () => {
  view.render(
    <MantineProvider>
      <SafetyNumberDialog open onClose={() => {}} myEncryptionPublicKey="" friend={{ ...friendOf(BEA), username: OVERRIDE_NAME }} />
    </MantineProvider>,
  );
  expect(document.body.textContent).toContain(`Verify ${OVERRIDE_NAME}`);
  expect(isolatedTexts(document.body)).toContain(OVERRIDE_NAME);
});
