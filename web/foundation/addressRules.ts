// Which chat-server addresses may use plain http and ws: only the user's own machine and
// private networks. Everything else must be reached over https and wss.

const IPV4_PART = /^(25[0-5]|2[0-4]\d|[01]?\d\d?)$/;

function ipv4Parts(host: string): number[] | null {
  const parts = host.split('.');
  if (parts.length !== 4 || !parts.every((part) => IPV4_PART.test(part))) return null;
  return parts.map(Number);
}

export function isLocalOrPrivateHost(hostName: string): boolean {
  const host = hostName.toLowerCase();
  if (host === 'localhost' || host.endsWith('.localhost')) return true;
  if (host === '::1' || host === '[::1]') return true;
  const parts = ipv4Parts(host);
  if (!parts) return false;
  const [first, second] = parts as [number, number, number, number];
  return (
    first === 127 ||
    first === 10 ||
    (first === 172 && second >= 16 && second <= 31) ||
    (first === 192 && second === 168)
  );
}

function hostOf(text: string): string | null {
  try {
    return new URL(text).hostname;
  } catch {
    return null;
  }
}

export function isSecureOrLocalUrl(text: string): boolean {
  if (text.startsWith('https://') || text.startsWith('wss://')) {
    const host = hostOf(text);
    return host !== null && host !== '';
  }
  if (text.startsWith('http://') || text.startsWith('ws://')) {
    const host = hostOf(text);
    return host !== null && isLocalOrPrivateHost(host);
  }
  return false;
}

export function upgradeToHttps(text: string): string {
  if (!text.startsWith('http://')) return text;
  const host = hostOf(text);
  if (host === null || isLocalOrPrivateHost(host)) return text;
  return `https://${text.slice('http://'.length)}`;
}
