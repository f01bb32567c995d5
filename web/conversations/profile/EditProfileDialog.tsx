import { Button, Group, Text, TextInput, UnstyledButton } from '@mantine/core';
import { useRef, useState, type ChangeEvent } from 'react';
import type { ProfileRefusal } from '../../foundation/identity/identityStorage';
import { sendOnServerSocket } from '../../foundation/session/socketRegistry';
import { useAppStore } from '../../foundation/store/appStore';
import type { Identity } from '../../foundation/model';
import { ModalSheet } from '../../foundation/overlay/ModalSheet';
import { COLOR, PLACEHOLDER_AVATAR } from '../../ui';
import { ProfilePictureError, scaleProfilePicture, UNREADABLE_PICTURE } from './profilePicture';
import { PROFILE_NOT_EVERYWHERE, profileRefusalLines } from './profileRefusals';
import { Isolate } from '../../foundation/shell/Isolate';

export const EDIT_PROFILE = 'Edit Profile';

export interface EditProfileDialogProps {
  showEditUsername: boolean;
  setShowEditUsername(show: boolean): void;
  usernameInput: string;
  setUsernameInput(value: string): void;
  /** The identity's `changeProfile`: resolves with the servers that did not take the change. */
  changeProfile(username: string, pfp?: string | null): Promise<ProfileRefusal[]>;
  currentPfp: string | null | undefined;
  identity: Pick<Identity, 'publicKey'>;
  /** The Do Not Disturb switch is offered only while a server is active. */
  activeServerUrl: string | null;
}

export function EditProfileDialog({
  showEditUsername,
  setShowEditUsername,
  usernameInput,
  setUsernameInput,
  changeProfile,
  currentPfp,
  identity,
  activeServerUrl,
}: EditProfileDialogProps) {
  const presence = useAppStore((s) => s.presences[identity.publicKey]);
  const [picked, setPicked] = useState<string | null>(null);
  const [pictureError, setPictureError] = useState<string | null>(null);
  const [refusals, setRefusals] = useState<ProfileRefusal[]>([]);
  const [saving, setSaving] = useState(false);
  const fileInput = useRef<HTMLInputElement>(null);

  const trimmed = usernameInput.trim();
  const dnd = presence === 'do_not_disturb';

  const close = () => {
    setPicked(null);
    setPictureError(null);
    setRefusals([]);
    setShowEditUsername(false);
  };

  const pickFile = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.currentTarget.files?.[0];
    event.currentTarget.value = '';
    if (!file) return;
    setPictureError(null);
    try {
      setPicked(await scaleProfilePicture(file));
    } catch (error) {
      setPictureError(error instanceof ProfilePictureError ? error.message : UNREADABLE_PICTURE);
    }
  };

  const save = async () => {
    if (trimmed === '' || saving) return;
    setSaving(true);
    setRefusals([]);
    const refused = await changeProfile(trimmed, picked ?? undefined);
    setSaving(false);
    // Where the change did not arrive the sheet stays, so the user can see where and send it again.
    if (refused.length > 0) {
      setRefusals(refused);
      return;
    }
    setPicked(null);
    setPictureError(null);
    setShowEditUsername(false);
  };

  const toggleDoNotDisturb = () => {
    if (!activeServerUrl) return;
    // The label follows the server's presence update, not the press.
    sendOnServerSocket(activeServerUrl, { type: 'SET_STATUS', status: dnd ? 'online' : 'do_not_disturb' });
  };

  return (
    <ModalSheet open={showEditUsername} onDismiss={close} height={0.5} label={EDIT_PROFILE}>
      <Text fw={700} size="lg">
        {EDIT_PROFILE}
      </Text>
      <Group gap="md">
        <img
          data-profile-picture=""
          src={picked ?? (currentPfp || PLACEHOLDER_AVATAR)}
          alt=""
          style={{ width: 72, height: 72, borderRadius: '50%', objectFit: 'cover' }}
        />
        <Button variant="default" onClick={() => fileInput.current?.click()}>
          Change Photo
        </Button>
        <input ref={fileInput} type="file" accept="image/*" hidden onChange={(event) => void pickFile(event)} />
      </Group>
      {pictureError !== null && (
        <Text size="sm" c="red" role="alert">
          {pictureError}
        </Text>
      )}
      <TextInput
        placeholder="New username..."
        autoFocus
        autoCapitalize="none"
        autoCorrect="off"
        spellCheck={false}
        value={usernameInput}
        onChange={(event) => setUsernameInput(event.currentTarget.value)}
        onKeyDown={(event) => {
          if (event.key === 'Enter') void save();
        }}
      />
      {activeServerUrl !== null && (
        <Group justify="space-between">
          <Text size="sm">Do Not Disturb</Text>
          <UnstyledButton
            onClick={toggleDoNotDisturb}
            style={{ color: dnd ? COLOR.red : COLOR.muted, fontSize: 14, fontWeight: 600 }}
          >
            {dnd ? '● DND' : '○ Off'}
          </UnstyledButton>
        </Group>
      )}
      {refusals.length > 0 && (
        <div role="alert" style={{ color: COLOR.red, fontSize: 13 }}>
          <div>{PROFILE_NOT_EVERYWHERE}</div>
          {profileRefusalLines(refusals).map((line, index) => (
            <div key={index}>
              <Isolate>{line.name}</Isolate>: {line.reason}
            </div>
          ))}
        </div>
      )}
      <Button disabled={trimmed === '' || saving} loading={saving} onClick={() => void save()}>
        Save
      </Button>
    </ModalSheet>
  );
}
