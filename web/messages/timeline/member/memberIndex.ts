// Members of a server by public key. Every row of the message list looks its sender up on every
// store change; one map per member list (made once, dropped with the list) keeps that constant.

import type { ServerMember } from '../../../foundation/model';

const indexes = new WeakMap<readonly ServerMember[], ReadonlyMap<string, ServerMember>>();

export function memberByKey(list: readonly ServerMember[] | undefined, publicKey: string): ServerMember | undefined {
  if (!list) return undefined;
  let index = indexes.get(list);
  if (!index) {
    index = new Map(list.map((member) => [member.publicKey, member]));
    indexes.set(list, index);
  }
  return index.get(publicKey);
}
