// The custom emojis' changes: POST /emojis (a multipart form with "name" and the picture as
// "file") and DELETE /emojis/<id>, both for holders of manage_emojis. The list itself is
// GET /emojis (serverData.ts). Every change moves the version on and is announced with
// EMOJIS_UPDATED. Each upload is recorded as it arrived (the file's type and first bytes), and a
// file that is not a WebP image by its bytes is refused whatever its name or stated type.

import { HttpError, ok, type RequestContext, type Router } from './router.ts';

const NAME_RULE = /^[a-z0-9_]{1,32}$/;
const MAX_EMOJI_BYTES = 256 * 1024;

function requireManageEmojis(rc: RequestContext): void {
  if (!rc.server.state.permissionsOf(rc.caller).includes('manage_emojis')) throw new HttpError(403, 'Missing permission manage_emojis');
}

/** True when the bytes start "RIFF", a size, then "WEBP". */
export function isWebp(bytes: Buffer): boolean {
  return bytes.length >= 12 && bytes.toString('latin1', 0, 4) === 'RIFF' && bytes.toString('latin1', 8, 12) === 'WEBP';
}

async function readForm(rc: RequestContext): Promise<FormData> {
  const type = rc.headers['content-type'] ?? '';
  if (!type.startsWith('multipart/form-data')) throw new HttpError(400, 'expected a multipart form with "name" and "file"');
  try {
    return await new Response(rc.bodyBytes, { headers: { 'Content-Type': type } }).formData();
  } catch {
    throw new HttpError(400, 'the multipart form could not be read');
  }
}

export function registerEmojiRoutes(router: Router): void {
  router.add('POST', '/emojis', async (rc) => {
    requireManageEmojis(rc);
    const { state, sockets } = rc.server;
    const form = await readForm(rc);
    const name = form.get('name');
    const file = form.get('file');
    if (typeof name !== 'string' || !NAME_RULE.test(name)) throw new HttpError(400, 'Names are 1 to 32 of a-z, 0-9 and _');
    if (!(file instanceof File)) throw new HttpError(400, 'the form has no "file" field');
    const bytes = Buffer.from(await file.arrayBuffer());
    state.content.emojiUploads.push({
      name,
      fileName: file.name,
      fileType: file.type,
      size: bytes.length,
      headHex: bytes.subarray(0, 16).toString('hex'),
      headText: bytes.toString('latin1', 0, Math.min(12, bytes.length)),
    });
    if (bytes.length > MAX_EMOJI_BYTES) throw new HttpError(413, 'That picture is too large');
    if (!isWebp(bytes)) throw new HttpError(400, 'The picture must be a WebP image');
    if (state.emojis.some((e) => e.name === name)) throw new HttpError(400, `An emoji named ${name} already exists`);
    const id = state.admin.id('emoji');
    const fileName = `${id}.webp`;
    state.content.emojiFiles.set(fileName, { contentType: 'image/webp', bytes });
    const emoji = { id, name, url: `/emojis/files/${fileName}` };
    state.emojis.push(emoji);
    state.emojiVersion += 1;
    return { ...ok(emoji), after: () => void sockets.broadcastToMembers({ type: 'EMOJIS_UPDATED' }) };
  });

  router.add('DELETE', '/emojis/:emojiId', (rc) => {
    requireManageEmojis(rc);
    const { state, sockets } = rc.server;
    const emoji = state.emojis.find((e) => e.id === rc.params.emojiId);
    if (!emoji) throw new HttpError(404, 'Emoji not found');
    state.emojis = state.emojis.filter((e) => e !== emoji);
    state.content.emojiFiles.delete(emoji.url.slice(emoji.url.lastIndexOf('/') + 1));
    state.emojiVersion += 1;
    return { ...ok(), after: () => void sockets.broadcastToMembers({ type: 'EMOJIS_UPDATED' }) };
  });

  // Pictures are drawn by <img> elements, which send no token.
  router.add(
    'GET',
    '/emojis/files/:name',
    (rc) => {
      const file = rc.server.state.content.emojiFiles.get(rc.params.name!);
      if (!file) throw new HttpError(404, 'File not found');
      return { status: 200, body: file.bytes, headers: { 'Content-Type': file.contentType } };
    },
    { auth: false },
  );
}
