import { Button, Group, Text } from '@mantine/core';
import { useState } from 'react';
import { Dialog } from '../../foundation/overlay/Dialog';
import type { Channel } from '../../foundation/model';
import { DELETE_CHANNEL, DELETE_CHANNEL_TEXT } from './channelTexts';
import { Isolate } from '../../foundation/shell/Isolate';

export interface DeleteChannelDialogProps {
  channel: Channel;
  onClose(): void;
  /** Sends the deletion; null when done, else the text to show. */
  onConfirm(): Promise<string | null>;
}

export function DeleteChannelDialog({ channel, onClose, onConfirm }: DeleteChannelDialogProps) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const confirm = async () => {
    if (busy) return;
    setBusy(true);
    setError(null);
    const failure = await onConfirm();
    setBusy(false);
    if (failure === null) onClose();
    else setError(failure);
  };

  return (
    <Dialog open onClose={onClose} title={
        <>
          Delete #<Isolate>{channel.name}</Isolate>?
        </>
      }
    >
      <Text size="sm">{DELETE_CHANNEL_TEXT}</Text>
      {error !== null && (
        <Text size="sm" c="red" role="alert">
          {error}
        </Text>
      )}
      <Group justify="flex-end">
        <Dialog.Cancel onPress={onClose} />
        <Button color="red" disabled={busy} onClick={() => void confirm()}>
          {busy ? 'Deleting…' : DELETE_CHANNEL}
        </Button>
      </Group>
    </Dialog>
  );
}
