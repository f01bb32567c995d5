// A small lossless WebP (VP8L) writer for when the web view's canvas cannot encode WebP itself.
// It writes the plainest valid stream: no transforms, no colour cache, one prefix-code group in
// which every channel value has an 8-bit code, and every pixel as four literals. A 64 x 64 picture
// comes to about 16 KB, which is fine for an emoji and needs no compression work at all.

/** Writes bits least significant first, as the VP8L stream is read. */
class BitWriter {
  private bytes: number[] = [];
  private current = 0;
  private used = 0;

  write(value: number, count: number): void {
    for (let i = 0; i < count; i++) {
      this.current |= ((value >>> i) & 1) << this.used;
      this.used += 1;
      if (this.used === 8) {
        this.bytes.push(this.current);
        this.current = 0;
        this.used = 0;
      }
    }
  }

  finish(): number[] {
    if (this.used > 0) this.bytes.push(this.current);
    this.current = 0;
    this.used = 0;
    return this.bytes;
  }
}

const REVERSED = Array.from({ length: 256 }, (_, value) => {
  let reversed = 0;
  for (let bit = 0; bit < 8; bit++) reversed |= ((value >> bit) & 1) << (7 - bit);
  return reversed;
});

/** Order in which the code-length code's own lengths are written. */
const CODE_LENGTH_ORDER = [17, 18, 0, 1, 2, 3, 4, 5, 16, 6, 7, 8];

/**
 * A prefix code of `alphabet` symbols in which the first 256 have 8-bit codes and the rest none.
 * The lengths themselves are coded with a two-symbol code: length 0 as bit 0, length 8 as bit 1.
 */
function writeLiteralCode(out: BitWriter, alphabet: number): void {
  out.write(0, 1); // a normal (not simple) code
  out.write(CODE_LENGTH_ORDER.length - 4, 4);
  for (const symbol of CODE_LENGTH_ORDER) out.write(symbol === 0 || symbol === 8 ? 1 : 0, 3);
  out.write(0, 1); // lengths follow for the whole alphabet
  for (let symbol = 0; symbol < alphabet; symbol++) out.write(symbol < 256 ? 1 : 0, 1);
}

/** Canonical 8-bit codes are the values themselves, sent most significant bit first. */
function writeLiteral(out: BitWriter, value: number): void {
  out.write(REVERSED[value]!, 8);
}

function ascii(text: string): number[] {
  return [...text].map((c) => c.charCodeAt(0));
}

function le32(value: number): number[] {
  return [value & 0xff, (value >>> 8) & 0xff, (value >>> 16) & 0xff, (value >>> 24) & 0xff];
}

/** The WebP file of an RGBA picture (4 bytes a pixel, rows top to bottom, not premultiplied). */
export function encodeLosslessWebp(rgba: Uint8ClampedArray | Uint8Array, width: number, height: number): Uint8Array {
  if (width < 1 || height < 1 || width > 16384 || height > 16384) throw new RangeError('picture size out of range');
  if (rgba.length !== width * height * 4) throw new RangeError('pixel data does not match the size');
  let alphaUsed = 0;
  for (let i = 3; i < rgba.length; i += 4) if (rgba[i] !== 255) alphaUsed = 1;

  const out = new BitWriter();
  out.write(0x2f, 8);
  out.write(width - 1, 14);
  out.write(height - 1, 14);
  out.write(alphaUsed, 1);
  out.write(0, 3); // version
  out.write(0, 1); // no transform
  out.write(0, 1); // no colour cache
  out.write(0, 1); // one prefix-code group for the whole picture
  writeLiteralCode(out, 256 + 24); // green and the (unused) backward-reference lengths
  writeLiteralCode(out, 256); // red
  writeLiteralCode(out, 256); // blue
  writeLiteralCode(out, 256); // alpha
  out.write(1, 1); // distance: a simple code of one symbol, never read
  out.write(0, 1);
  out.write(0, 1);
  out.write(0, 1);
  for (let i = 0; i < rgba.length; i += 4) {
    writeLiteral(out, rgba[i + 1]!);
    writeLiteral(out, rgba[i]!);
    writeLiteral(out, rgba[i + 2]!);
    writeLiteral(out, rgba[i + 3]!);
  }
  const data = out.finish();
  const padded = data.length % 2 === 1 ? [...data, 0] : data;
  return Uint8Array.from([...ascii('RIFF'), ...le32(4 + 8 + padded.length), ...ascii('WEBP'), ...ascii('VP8L'), ...le32(data.length), ...padded]);
}
