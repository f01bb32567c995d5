// The payload as a QR code picture: error correction level M, a quiet zone of one module, square
// modules of whole pixels (a blurred module edge makes scanning off a screen unreliable), as close
// to 320 px wide as whole pixels allow.
import qrcode from 'qrcode-generator';

export const QR_TARGET_WIDTH = 320;
const QUIET_ZONE_MODULES = 1;

/** The text's UTF-8 bytes, one character per byte, which is what the generator's byte mode takes. */
function utf8ByteString(text: string): string {
  let out = '';
  for (const byte of new TextEncoder().encode(text)) out += String.fromCharCode(byte);
  return out;
}

export interface SyncQrImage {
  /** A GIF data URL. */
  dataUrl: string;
  /** Width and height in pixels. */
  size: number;
  moduleCount: number;
}

/** Throws the generator's own error when the text does not fit one code at level M. */
export function renderSyncQr(text: string): SyncQrImage {
  const code = qrcode(0, 'M');
  code.addData(utf8ByteString(text), 'Byte');
  code.make();
  const moduleCount = code.getModuleCount();
  const span = moduleCount + 2 * QUIET_ZONE_MODULES;
  const cell = Math.max(1, Math.floor(QR_TARGET_WIDTH / span));
  return { dataUrl: code.createDataURL(cell, cell * QUIET_ZONE_MODULES), size: cell * span, moduleCount };
}
