// Builds request paths and queries from values a peer or server may have chosen (public keys,
// ids, names): every interpolated value is percent-encoded, so none can add a path segment,
// a query parameter or a fragment.

/** Tagged template: `path\`/users/${key}/profile\`` with each value encoded as one segment. */
export function path(strings: TemplateStringsArray, ...values: ReadonlyArray<string | number>): string {
  let out = strings[0] ?? '';
  values.forEach((value, index) => {
    out += encodeURIComponent(String(value)) + (strings[index + 1] ?? '');
  });
  return out;
}

/** "?a=1&b=x%20y" from the defined entries, in order; "" when none is defined. */
export function query(params: Record<string, string | number | boolean | null | undefined>): string {
  const parts: string[] = [];
  for (const [name, value] of Object.entries(params)) {
    if (value === undefined || value === null) continue;
    parts.push(`${encodeURIComponent(name)}=${encodeURIComponent(String(value))}`);
  }
  return parts.length > 0 ? `?${parts.join('&')}` : '';
}
