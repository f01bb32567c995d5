// Channels and channel groups as the server sends them (GET "/channels", GET "/channel-groups",
// the channel socket events) and as the client persists them. A record that fits is kept exactly
// as sent, fields the client does not know included; a channel whose description is not a text
// loses the description, not its place in the column.

import * as v from 'valibot';
import type { Channel, ChannelGroup } from '../model';
import { checkRecord, finiteNumber, idText, keepFitting, looseRecord, repairable, withoutUndefined } from './boundary';

export const channelSchema = v.pipe(
  looseRecord({
    id: idText,
    name: v.string(),
    type: v.picklist(['text', 'voice']),
    description: repairable(v.string()),
    groupId: repairable(v.nullable(idText)),
    position: finiteNumber,
  }),
  v.transform((channel) => withoutUndefined(channel) as Channel),
);

export const channelGroupSchema = v.pipe(
  looseRecord({ id: idText, name: v.string(), position: finiteNumber }),
  v.transform((group) => group as ChannelGroup),
);

/** The changed fields of a channel and its id ("CHANNEL_UPDATED", "CHANNEL_ARRANGEMENT_UPDATED"). */
export const channelPatchSchema = v.pipe(
  looseRecord({
    id: idText,
    name: repairable(v.string()),
    type: repairable(v.picklist(['text', 'voice'])),
    description: repairable(v.string()),
    groupId: repairable(v.nullable(idText)),
    position: repairable(finiteNumber),
  }),
  v.transform((patch) => withoutUndefined(patch) as Partial<Channel> & { id: string }),
);

export const channelGroupPatchSchema = v.pipe(
  looseRecord({ id: idText, name: repairable(v.string()), position: repairable(finiteNumber) }),
  v.transform((patch) => withoutUndefined(patch) as Partial<ChannelGroup> & { id: string }),
);

/** The channels of a GET "/channels" answer that fit; null when the answer is not a list. */
export function channelsFromAnswer(answer: unknown, where: string): Channel[] | null {
  return keepFitting(channelSchema, answer, where);
}

export function channelGroupsFromAnswer(answer: unknown, where: string): ChannelGroup[] | null {
  return keepFitting(channelGroupSchema, answer, where);
}

/** The persisted lists: `{channels, channelGroups}`, each list checked like an answer. */
export const cachedChannelsSchema = looseRecord({ channels: v.unknown(), channelGroups: v.unknown() });

export interface CheckedChannelLists {
  channels: Channel[];
  channelGroups: ChannelGroup[];
  /** Some part of the stored copy did not fit and was left out. */
  pruned: boolean;
}

export function checkCachedChannels(value: unknown, where: string): CheckedChannelLists {
  const record = value === undefined ? null : checkRecord(cachedChannelsSchema, value, where);
  if (record === null) return { channels: [], channelGroups: [], pruned: value !== undefined };
  const channels = keepFitting(channelSchema, record.channels, `${where} (channels)`);
  const channelGroups = keepFitting(channelGroupSchema, record.channelGroups, `${where} (groups)`);
  const pruned =
    channels === null ||
    channelGroups === null ||
    JSON.stringify({ channels, channelGroups }) !== JSON.stringify({ channels: record.channels, channelGroups: record.channelGroups });
  return { channels: channels ?? [], channelGroups: channelGroups ?? [], pruned };
}
