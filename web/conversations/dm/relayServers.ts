import type { Friend } from '../../foundation/model';

/** The distinct relay servers of the friends, in the order they first appear. */
export function relayServers(friends: readonly Pick<Friend, 'relayServerUrl'>[]): string[] {
  const urls: string[] = [];
  for (const friend of friends) {
    if (friend.relayServerUrl && !urls.includes(friend.relayServerUrl)) urls.push(friend.relayServerUrl);
  }
  return urls;
}
