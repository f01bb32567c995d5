// The right-click menu of a voice participant: the profile, this device's volume for that
// person (or a note on oneself), and the moderation entries the viewer may use.
import { useSyncExternalStore } from 'react';
import { createPortal } from 'react-dom';
import type { ModerationHandle } from '../../admin/interaction/UserInteractionScope';
import { useLayer } from '../../foundation/overlay/layerStack';
import { useExclusiveMenu } from '../../foundation/overlay/menuRegistry';
import { MENU_PANEL_STYLE, MenuRow } from '../../foundation/overlay/MenuRow';
import { useDismissListeners } from '../../foundation/overlay/useDismissListeners';
import { getParticipantVolume, MAX_VOLUME, setParticipantVolume, subscribeParticipantVolumes } from '../session/participantVolumes';
import { MENU_WIDTH, moderationEntries, USER_MENU_ROW_HEIGHT, userMenuPosition, volumePercent } from './userMenuModel';
import { TOKEN, useHover } from '../../ui';

export interface UserContextMenuProps {
  /** The participant's room identity. */
  identity: string;
  /** The key the person's volume is kept under (`volumeKeyOf`); the room identity when not given. */
  volumeKey?: string;
  /** The pointer position in window pixels. */
  position: { x: number; y: number };
  isSelf: boolean;
  onViewProfile?: () => void;
  moderation?: ModerationHandle;
  onClose: () => void;
}

export function UserContextMenu({
  identity,
  volumeKey = identity,
  position,
  isSelf,
  onViewProfile,
  moderation,
  onClose,
}: UserContextMenuProps) {
  useExclusiveMenu(onClose);
  useDismissListeners(onClose, true);
  const zIndex = useLayer(true, onClose);
  const volume = useSyncExternalStore(subscribeParticipantVolumes, () => getParticipantVolume(volumeKey));
  const entries = moderationEntries(moderation);
  const { left, top } = userMenuPosition(
    position,
    { width: window.innerWidth, height: window.innerHeight },
    isSelf,
    entries.length,
  );

  return createPortal(
    <div
      role="menu"
      aria-label={`${identity} menu`}
      onClick={(event) => event.stopPropagation()}
      onContextMenu={(event) => {
        event.preventDefault();
        event.stopPropagation();
      }}
      style={{
        ...MENU_PANEL_STYLE,
        left,
        top,
        width: MENU_WIDTH,
        zIndex,
        padding: 4,
        fontFamily: 'var(--font-ui, inherit)',
        userSelect: 'none',
      }}
    >
      {onViewProfile && (
        <MenuRow
          option={{ label: 'View Profile', onPress: onViewProfile }}
          height={USER_MENU_ROW_HEIGHT}
          onSelect={() => {
            onViewProfile();
            onClose();
          }}
        />
      )}
      {isSelf ? (
        <div style={{ padding: '8px 14px', fontSize: 12, opacity: 0.75 }}>
          This is you — your own volume is set by your mic, not here.
        </div>
      ) : (
        <VolumeSection identity={identity} volumeKey={volumeKey} volume={volume} />
      )}
      {entries.length > 0 && moderation && (
        <>
          <div role="separator" style={{ height: 1, margin: '4px 0', background: TOKEN.borderShort }} />
          {entries.map((entry) => (
            <MenuRow
              key={entry.action}
              option={{ label: entry.label, onPress: moderation[entry.action], destructive: entry.destructive }}
              height={USER_MENU_ROW_HEIGHT}
              onSelect={() => {
                moderation[entry.action]();
                onClose();
              }}
            />
          ))}
        </>
      )}
    </div>,
    document.body,
  );
}

function VolumeSection({ identity, volumeKey, volume }: { identity: string; volumeKey: string; volume: number }) {
  const [resetHovered, resetHover] = useHover();
  const atDefault = volume === 1;
  return (
    <div style={{ padding: '8px 14px' }}>
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'baseline' }}>
        <span style={{ fontSize: 11, fontWeight: 700, textTransform: 'uppercase' }}>Volume</span>
        <span style={{ fontSize: 12, color: volume > 1 ? TOKEN.louder : 'inherit' }}>
          {volumePercent(volume)}
        </span>
      </div>
      <input
        type="range"
        aria-label={`Volume of ${identity}`}
        min={0}
        max={MAX_VOLUME}
        step={0.05}
        value={volume}
        onChange={(event) => setParticipantVolume(volumeKey, Number(event.currentTarget.value))}
        style={{ width: '100%', margin: '8px 0' }}
      />
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', fontSize: 11 }}>
        <span style={{ opacity: 0.7 }}>{volume === 0 ? 'Muted for you' : 'Only affects your device'}</span>
        <button
          type="button"
          disabled={atDefault}
          onClick={() => setParticipantVolume(volumeKey, 1)}
          {...resetHover}
          style={{
            fontSize: 11,
            background: 'none',
            border: 'none',
            color: 'inherit',
            cursor: atDefault ? 'default' : 'pointer',
            opacity: atDefault ? 0.4 : resetHovered ? 1 : 0.8,
            textDecoration: resetHovered && !atDefault ? 'underline' : 'none',
          }}
        >
          Reset
        </button>
      </div>
    </div>
  );
}
