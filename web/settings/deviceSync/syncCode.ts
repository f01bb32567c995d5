// The short one-time code the user types on the phone. It is the password of the synced keys, so
// every character must be equally likely: a byte taken modulo 31 would favour the first eight
// letters (256 = 8 × 31 + 8), so bytes of 248 and above are thrown away and drawn again.

/** Capital letters without I, L and O, then the digits 2 to 9. */
export const SYNC_CODE_ALPHABET = 'ABCDEFGHJKMNPQRSTUVWXYZ23456789';

export const SYNC_CODE_LENGTH = 8;

/** The largest multiple of the alphabet's size that fits in a byte: bytes below it map evenly. */
const UNBIASED_LIMIT = 256 - (256 % SYNC_CODE_ALPHABET.length);

/** Fills a buffer with secure random bytes. */
export type RandomSource = (length: number) => Uint8Array;

export const secureRandomBytes: RandomSource = (length) => crypto.getRandomValues(new Uint8Array(length));

/** A fresh code of 8 characters drawn uniformly from the alphabet. */
export function makeSyncCode(random: RandomSource = secureRandomBytes): string {
  let code = '';
  while (code.length < SYNC_CODE_LENGTH) {
    const bytes = random(SYNC_CODE_LENGTH - code.length);
    for (const byte of bytes) {
      if (byte >= UNBIASED_LIMIT) continue;
      code += SYNC_CODE_ALPHABET[byte % SYNC_CODE_ALPHABET.length];
      if (code.length === SYNC_CODE_LENGTH) break;
    }
    bytes.fill(0);
  }
  return code;
}
