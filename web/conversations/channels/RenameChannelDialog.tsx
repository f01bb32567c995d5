import { Button, Group, Text, TextInput } from '@mantine/core';
import { useState } from 'react';
import { Dialog } from '../../foundation/overlay/Dialog';
import type { Channel } from '../../foundation/model';
import { COLOR } from '../../ui';
import { nameClashes } from './channelNames';
import { CHANNEL_NAME_PLACEHOLDER, RENAME_CHANNEL, renameClashNote } from './channelTexts';

export interface RenameChannelDialogProps {
  channel: Channel;
  /** The names of the server's other channels. */
  existingNames: readonly string[];
  onClose(): void;
  /** Sends the trimmed name; null when done, else the text to show. */
  onSubmit(name: string): Promise<string | null>;
}

export function RenameChannelDialog({ channel, existingNames, onClose, onSubmit }: RenameChannelDialogProps) {
  const [name, setName] = useState(channel.name);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const trimmed = name.trim();
  const canSubmit = trimmed !== '' && !busy;

  const submit = async () => {
    if (!canSubmit) return;
    setBusy(true);
    setError(null);
    const failure = await onSubmit(trimmed);
    setBusy(false);
    if (failure === null) onClose();
    else setError(failure);
  };

  return (
    <Dialog open onClose={onClose} title={RENAME_CHANNEL}>
      <TextInput
        placeholder={CHANNEL_NAME_PLACEHOLDER}
        autoFocus
        value={name}
        onChange={(event) => setName(event.currentTarget.value)}
        onKeyDown={(event) => {
          if (event.key === 'Enter') void submit();
        }}
      />
      {nameClashes(trimmed, existingNames) && (
        <Text size="sm" style={{ color: COLOR.yellow }}>
          {renameClashNote(trimmed)}
        </Text>
      )}
      {error !== null && (
        <Text size="sm" c="red" role="alert">
          {error}
        </Text>
      )}
      <Group justify="flex-end">
        <Dialog.Cancel onPress={onClose} />
        <Button disabled={!canSubmit} onClick={() => void submit()}>
          {busy ? 'Saving…' : 'Rename'}
        </Button>
      </Group>
    </Dialog>
  );
}
