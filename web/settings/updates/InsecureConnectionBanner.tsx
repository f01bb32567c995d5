// Warns while the active server is reached without encryption.

import { IconShieldExclamation } from '@tabler/icons-react';
import { isSecureOrLocalUrl } from '../../foundation/addressRules';
import { useIdentity } from '../../foundation/identity/IdentityGate';
import { useAppStore } from '../../foundation/store/appStore';
import { Banner } from './Banner';

export const INSECURE_CONNECTION_TEXT =
  "This server connection isn't encrypted — messages and login data travel in plain text.";

export function InsecureConnectionBanner() {
  const activeServerUrl = useAppStore((s) => s.activeServerUrl) || null;
  const { servers } = useIdentity();
  const server = servers.find((entry) => entry.url === activeServerUrl);
  if (!server || isSecureOrLocalUrl(server.url)) return null;
  return <Banner kind="insecure" colour="red" icon={<IconShieldExclamation size={16} />} text={INSECURE_CONNECTION_TEXT} />;
}
