// What the server keeps of its channel structure and emojis beside the live lists: soft-deleted
// channels and groups (restorable until purged) and a record of every emoji upload as received.

import type { Channel, ChannelGroup } from './state.ts';

export interface DeletedChannelRecord {
  channel: Channel;
  deletedBy: string;
  deletedAt: string;
}

export interface DeletedGroupRecord {
  group: ChannelGroup;
  deletedBy: string;
  deletedAt: string;
}

/** One emoji upload as it arrived: the form's name, the file's name and type, its first bytes. */
export interface EmojiUploadRecord {
  name: string;
  fileName: string;
  fileType: string;
  size: number;
  /** The file's first 16 bytes as hexadecimal. */
  headHex: string;
  /** The first 12 bytes as Latin-1 text ("RIFF....WEBP" for a WebP file). */
  headText: string;
}

export class ContentRecords {
  deletedChannels: DeletedChannelRecord[] = [];
  deletedGroups: DeletedGroupRecord[] = [];
  emojiUploads: EmojiUploadRecord[] = [];
  /** Emoji pictures by file name, served at /emojis/files/<name>. */
  emojiFiles = new Map<string, { contentType: string; bytes: Buffer }>();

  dump() {
    return {
      deletedChannels: this.deletedChannels,
      deletedGroups: this.deletedGroups,
      emojiUploads: this.emojiUploads,
      emojiFiles: [...this.emojiFiles.keys()],
    };
  }
}
