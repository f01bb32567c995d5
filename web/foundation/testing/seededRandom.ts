// mulberry32: a small seeded generator, the same on every machine, so a randomised test run can
// be replayed from its seed.

/** Each call gives the next 32-bit unsigned value of the seed's sequence. */
export function mulberry32Words(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return (t ^ (t >>> 14)) >>> 0;
  };
}

/** The same sequence as fractions in [0, 1). */
export function mulberry32(seed: number): () => number {
  const word = mulberry32Words(seed);
  return () => word() / 4294967296;
}
