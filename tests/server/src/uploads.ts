// POST /upload: a member's file goes into the upload store under a fresh name, and the answer
// gives its server-relative address. Refusals a test needs (413 with an error text, 500 without
// one, 502 with an HTML page) are scripted through the control port.

import { randomUUID } from 'node:crypto';

import { contentTypeFor } from './media.ts';
import { HttpError, ok, type RequestContext, type Router } from './router.ts';

const EXTENSIONS: Record<string, string> = {
  'image/png': 'png',
  'image/jpeg': 'jpg',
  'image/gif': 'gif',
  'image/webp': 'webp',
  'video/mp4': 'mp4',
  'video/webm': 'webm',
};

/** The extension the stored file keeps: the original name's when it is a known one, else the type's. */
export function storedExtension(fileName: string, type: string): string {
  const dot = fileName.lastIndexOf('.');
  const own = dot >= 0 ? fileName.slice(dot + 1).toLowerCase() : '';
  if (own !== '' && contentTypeFor(`x.${own}`) !== 'application/octet-stream') return own;
  return EXTENSIONS[type.split(';')[0]!.trim().toLowerCase()] ?? 'bin';
}

async function uploadedFile(rc: RequestContext): Promise<File> {
  const type = rc.headers['content-type'] ?? '';
  if (!type.startsWith('multipart/form-data')) throw new HttpError(400, 'expected a multipart form with a "file" field');
  let form: FormData;
  try {
    form = await new Response(rc.bodyBytes, { headers: { 'Content-Type': type } }).formData();
  } catch {
    throw new HttpError(400, 'the multipart form could not be read');
  }
  const file = form.get('file');
  if (!(file instanceof File)) throw new HttpError(400, 'the form has no "file" field');
  return file;
}

export function registerUploadRoutes(router: Router): void {
  router.add('POST', '/upload', async (rc) => {
    const { state } = rc.server;
    if (!state.members.has(rc.caller)) throw new HttpError(403, 'You are not a member of this server');
    const file = await uploadedFile(rc);
    const name = `${randomUUID()}.${storedExtension(file.name, file.type)}`;
    const bytes = Buffer.from(await file.arrayBuffer());
    state.media.uploads.set(name, { name, contentType: file.type || contentTypeFor(name), bytes });
    return ok({ url: `/uploads/media/${name}` });
  });
}
