// The card, the member menu and the dialogs of one host, for its active member.

import { ContextMenu } from '../../foundation/overlay/ContextMenu';
import type { MenuOption } from '../../foundation/overlay/MenuOption';
import { useAppStore } from '../../foundation/store/appStore';
import { BanDialog } from './BanDialog';
import { KickDialog, VoiceKickDialog } from './KickDialog';
import { memberMenuEntries, targetDisplayName, type MenuAction } from './moderationModel';
import { RESTRICTION_ACTIONS, type QuickAction } from './restrictions';
import { RestrictionDialog } from './RestrictionDialog';
import type { InteractionControls } from './useInteractionState';
import { useMemberModeration, type MemberModeration } from './useMemberModeration';
import { UserProfileCard } from './UserProfileCard';

const QUICK: ReadonlySet<MenuAction> = new Set<QuickAction>([
  'voiceUnban',
  'chatUnban',
  'timeoutRemove',
  'serverMute',
  'serverUnmute',
  'serverDeafen',
  'serverUndeafen',
]);

function runMenuAction(action: MenuAction, controls: InteractionControls, moderation: MemberModeration): void {
  if (QUICK.has(action)) moderation.quick(action as QuickAction);
  else if (action === 'viewProfile') controls.profileFromMenu();
  else if (action === 'voiceKick') controls.openDialog('voiceKick');
  else if (action === 'kick') controls.openDialog('kick');
  else if (action === 'ban') controls.openDialog('ban');
  else if (action === 'voiceBan' || action === 'chatBan' || action === 'timeout') controls.openRestriction(action);
}

export interface InteractionLayerProps {
  controls: InteractionControls;
  viewerKey: string;
}

export function InteractionLayer({ controls, viewerKey }: InteractionLayerProps) {
  const { state } = controls;
  const moderation = useMemberModeration(state.target, viewerKey);
  if (!state.target || !moderation) return null;

  const { serverUrl, publicKey } = state.target;
  const { user, flags } = moderation;
  const name = targetDisplayName(user);
  const options: MenuOption[] = memberMenuEntries(flags, user, moderation.inVoice).map((entry) => ({
    label: entry.label,
    destructive: entry.destructive,
    onPress: () => runMenuAction(entry.action, controls, moderation),
  }));
  const restriction = state.restriction ? RESTRICTION_ACTIONS[state.restriction] : null;
  const dialogProps = { serverUrl, targetPublicKey: publicKey, targetName: name, onClose: controls.closeDialogs };

  return (
    <>
      <UserProfileCard
        open={state.cardOpen}
        anchor={state.anchor}
        serverUrl={serverUrl}
        user={user}
        presence={moderation.presence}
        canModerate={flags.canModerateMembership}
        onKick={flags.canModerateMembership && flags.kick ? () => controls.openDialog('kick') : undefined}
        onBan={flags.canModerateMembership && flags.ban ? () => controls.openDialog('ban') : undefined}
        onClose={controls.closeCard}
        isOwnCard={flags.own}
        friendState={moderation.friendState}
        onAddFriend={moderation.addFriend}
        onAcceptFriend={moderation.acceptFriend}
      />
      {state.menuAt && <ContextMenu pos={state.menuAt} options={options} onClose={controls.closeMenu} />}
      <KickDialog open={state.dialog === 'kick'} {...dialogProps} />
      <BanDialog open={state.dialog === 'ban'} {...dialogProps} />
      <VoiceKickDialog open={state.dialog === 'voiceKick'} {...dialogProps} />
      {restriction && state.restriction && (
        <RestrictionDialog
          key={state.restriction}
          open
          action={restriction}
          onSuccess={() => useAppStore.getState().patchMemberModeration(serverUrl, publicKey, restriction.successPatch)}
          {...dialogProps}
        />
      )}
    </>
  );
}
