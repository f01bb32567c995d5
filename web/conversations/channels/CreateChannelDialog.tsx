import { Button, Text, TextInput } from '@mantine/core';
import { useCallback, useRef, useState } from 'react';
import { useAppStore } from '../../foundation/store/appStore';
import { useDialogStore, type CreateChannelType } from '../../foundation/store/dialogStore';
import type { Channel } from '../../foundation/model';
import { ModalSheet } from '../../foundation/overlay/ModalSheet';
import { COLOR } from '../../ui';
import { nameClashes } from './channelNames';
import { createChannel } from './channelRequests';
import { createChannelTitle, createClashNote, NEW_CHANNEL_PLACEHOLDER } from './channelTexts';

export interface CreateChannelDialogProps {
  open: boolean;
  setOpen(open: boolean): void;
  type: CreateChannelType;
  name: string;
  setName(name: string): void;
  /** The create action of the host. */
  onCreate(): void;
  /** The server's channel names, for the look-alike note. */
  existingChannelNames: readonly string[];
  /** The last attempt's failure, or "" for none. */
  error: string;
}

export function CreateChannelDialog({ open, setOpen, type, name, setName, onCreate, existingChannelNames, error }: CreateChannelDialogProps) {
  const trimmed = name.trim();
  const clash = nameClashes(trimmed, existingChannelNames);
  const close = useCallback(() => setOpen(false), [setOpen]);

  return (
    <ModalSheet open={open} onDismiss={close} height={0.4} label={createChannelTitle(type)}>
      <Text fw={700} size="lg">
        {createChannelTitle(type)}
      </Text>
      <TextInput
        placeholder={NEW_CHANNEL_PLACEHOLDER}
        autoFocus
        autoCapitalize="none"
        autoCorrect="off"
        spellCheck={false}
        value={name}
        onChange={(event) => setName(event.currentTarget.value)}
        onKeyDown={(event) => {
          if (event.key === 'Enter') onCreate();
        }}
      />
      {clash && (
        <Text size="sm" style={{ color: COLOR.yellow }}>
          {createClashNote(trimmed)}
        </Text>
      )}
      {error !== '' && (
        <Text size="sm" c="red" role="alert">
          {error}
        </Text>
      )}
      <Button disabled={trimmed === ''} onClick={onCreate}>
        {clash ? 'Create Anyway' : 'Create Channel'}
      </Button>
    </ModalSheet>
  );
}

const NO_CHANNELS: readonly Channel[] = [];

export interface CreateChannelHostProps {
  /** The server the new channel goes to; nothing is created without one. */
  serverUrl: string | null;
}

/**
 * The create-channel dialog wired to the dialog store (opened by a group's "+" through
 * `openCreateChannel`) with its request. The failure text lives here and stays until the next try.
 */
export function CreateChannelHost({ serverUrl }: CreateChannelHostProps) {
  const open = useDialogStore((s) => s.showCreateChannel);
  const setOpen = useDialogStore((s) => s.setShowCreateChannel);
  const type = useDialogStore((s) => s.createChannelType);
  const groupId = useDialogStore((s) => s.createChannelGroupId);
  const name = useDialogStore((s) => s.newChannelName);
  const setName = useDialogStore((s) => s.setNewChannelName);
  const channels = useAppStore((s) => (serverUrl ? s.cache[serverUrl]?.channels : undefined)) ?? NO_CHANNELS;
  const [error, setError] = useState('');
  // One request at a time: a second press while the first is on its way would create the channel twice.
  const sending = useRef(false);

  const onCreate = useCallback(() => {
    const trimmed = name.trim();
    if (!trimmed || !serverUrl || sending.current) return;
    sending.current = true;
    setError('');
    void createChannel(serverUrl, { name: trimmed, type, groupId }).then((failure) => {
      sending.current = false;
      if (failure !== null) {
        setError(failure);
        return;
      }
      setOpen(false);
      setName('');
    });
  }, [name, serverUrl, type, groupId, setOpen, setName]);

  return (
    <CreateChannelDialog
      open={open}
      setOpen={setOpen}
      type={type}
      name={name}
      setName={setName}
      onCreate={onCreate}
      existingChannelNames={channels.map((channel) => channel.name)}
      error={error}
    />
  );
}
