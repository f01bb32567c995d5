// Opening a link of a message in the user's browser. Only web addresses are handed to the
// desktop's opener: anything else could start a local program or open a local file.

import { shellOpen } from '../../foundation/host/frameworkCommands';
import { isHttpUrl } from './mediaAddress';

export const NOT_A_WEB_ADDRESS = 'Only http and https links can be opened';

/** Opens an http(s) URL in the default browser; resolves once the host has accepted it. */
export async function openExternalUrl(url: string): Promise<void> {
  if (!isHttpUrl(url)) throw new Error(NOT_A_WEB_ADDRESS);
  await shellOpen(url);
}
