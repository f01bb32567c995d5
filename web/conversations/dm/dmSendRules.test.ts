import { describe, expect, it } from 'vitest';
import { checkDirectMessageText, sendBoxState, sendButtonEnabled, type SendCheck } from './dmSendRules';

describe('the text of a send', () => {
  it.each<[string, string, boolean, SendCheck]>([
    ['2,900 ASCII characters are sent', 'a'.repeat(2900), false, { kind: 'send', text: 'a'.repeat(2900) }],
    ['2,901 ASCII characters are too long', 'a'.repeat(2901), false, { kind: 'tooLong' }],
    ['966 "€" (2,898 bytes) are sent', '€'.repeat(966), false, { kind: 'send', text: '€'.repeat(966) }],
    ['967 "€" (2,901 bytes) are too long', '€'.repeat(967), false, { kind: 'tooLong' }],
    ['1,000 three-byte characters are too long', '한'.repeat(1000), false, { kind: 'tooLong' }],
    ['blanks around the text are not counted', `  ${'a'.repeat(2900)}  `, false, { kind: 'send', text: 'a'.repeat(2900) }],
    ['the sent text is trimmed', '  hi \n', false, { kind: 'send', text: 'hi' }],
    ['only blanks do nothing', ' \n\t ', false, { kind: 'nothing' }],
    ['a send on its way does nothing', 'hi', true, { kind: 'nothing' }],
  ])('%s', (_case, text, sending, expected) => {
    expect(checkDirectMessageText(text, sending)).toEqual(expected);
  });

  it.each<[string, boolean, boolean]>([
    ['hi', false, true],
    ['  ', false, false],
    ['hi', true, false],
  ])('"%s" while sending=%s: the button is enabled=%s', (text, sending, enabled) => {
    expect(sendButtonEnabled(text, sending)).toBe(enabled);
  });
});

describe('the state of the send box', () => {
  it.each([
    { mismatch: true, verified: false, key: 'EK', state: 'keyMismatch' },
    { mismatch: true, verified: false, key: '', state: 'keyMismatch' },
    { mismatch: true, verified: true, key: 'EK', state: 'ready' },
    { mismatch: false, verified: false, key: 'EK', state: 'ready' },
    { mismatch: true, verified: true, key: '', state: 'noKey' },
    { mismatch: false, verified: false, key: '', state: 'noKey' },
  ])('mismatch $mismatch, verified $verified, key "$key": $state', ({ mismatch, verified, key, state }) => {
    expect(sendBoxState({ crossServerKeyMismatch: mismatch, safetyNumberVerified: verified, encryptionPublicKey: key })).toBe(state);
  });
});
