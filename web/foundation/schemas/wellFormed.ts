// Texts that end up in a request path or query are percent-encoded, and the encoder throws on a
// UTF-16 surrogate without its partner. `String.prototype.isWellFormed` is too new to rely on in
// every web view, so the check is written out here.

/** True when every surrogate in the text is part of a proper pair. */
export function isWellFormedText(text: string): boolean {
  for (let index = 0; index < text.length; index += 1) {
    const unit = text.charCodeAt(index);
    if (unit < 0xd800 || unit > 0xdfff) continue;
    if (unit > 0xdbff) return false;
    const next = text.charCodeAt(index + 1);
    if (!(next >= 0xdc00 && next <= 0xdfff)) return false;
    index += 1;
  }
  return true;
}
