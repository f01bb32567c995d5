// The voice session's panel inside the user panel: it holds the session for as long as it is
// shown (joining on its own at first), and draws its state and buttons.
import {
  IconActivity,
  IconDeviceDesktop,
  IconDeviceDesktopOff,
  IconInfoCircle,
  IconMicrophone,
  IconMicrophoneOff,
  IconPhoneOff,
  IconShieldExclamation,
  IconTestPipe,
  IconVolume,
  IconVolumeOff,
  IconWand,
} from '@tabler/icons-react';
import { useState, type CSSProperties, type ReactNode } from 'react';
import { MicDevicePicker } from '../mic/MicDevicePicker';
import { browserVoiceDeps } from '../session/browserVoiceDeps';
import { useVoiceSession } from '../session/useVoiceSession';
import { NO_ROOM_ENGINE_TEXT, type VoiceSessionDeps } from '../session/voiceSession';
import { GpuNoiseHelpDialog } from './GpuNoiseHelpDialog';
import { VoiceStatsPanel } from './VoiceStatsPanel';
import { PLAIN, SIGNAL, TOKEN } from '../../ui';

export interface VoiceRoomProps {
  channelId: string;
  /** The user's room identity. */
  identity: string;
  serverUrl: string;
  onParticipantsChange(channelId: string, identities: string[]): void;
  onDisconnect(): void;
  /** The session's dependencies; the page's own when not given (tests hand in stand-ins). */
  makeDeps?: () => VoiceSessionDeps;
}

const BLUE = SIGNAL.blue;
const RED = SIGNAL.red;
const GREEN = SIGNAL.green;
const GREY = SIGNAL.grey;
const AMBER = SIGNAL.amber;

/** Shown while the connection is lost and the media client retries. */
export const RECONNECTING_TEXT = 'Reconnecting…';

/** Shown when the session refused a media server address that is not secure. */
export const INSECURE_REFUSED_TEXT = "Voice signaling isn't encrypted for this server, so the channel was not joined.";

function RoundButton({
  label,
  color,
  disabled,
  outlined,
  onPress,
  children,
}: {
  label: string;
  color: string;
  disabled?: boolean;
  outlined?: boolean;
  onPress(): void;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      disabled={disabled}
      onClick={onPress}
      style={{
        width: 32,
        height: 32,
        borderRadius: '50%',
        display: 'inline-flex',
        alignItems: 'center',
        justifyContent: 'center',
        border: outlined ? `1px solid ${color}` : 'none',
        background: outlined ? 'transparent' : color,
        color: outlined ? color : PLAIN.white,
        opacity: disabled ? 0.5 : 1,
        cursor: disabled ? 'not-allowed' : 'pointer',
      }}
    >
      {children}
    </button>
  );
}

const pill = (color: string, filled: boolean, extra: CSSProperties = {}): CSSProperties => ({
  display: 'inline-flex',
  alignItems: 'center',
  gap: 4,
  height: 28,
  padding: '0 10px',
  borderRadius: 14,
  fontSize: 12,
  border: `1px solid ${color}`,
  background: filled ? color : 'transparent',
  color: filled ? PLAIN.white : color,
  cursor: 'pointer',
  ...extra,
});

export function VoiceRoom({ makeDeps = browserVoiceDeps, ...inputs }: VoiceRoomProps) {
  const { session, view } = useVoiceSession(inputs, makeDeps);
  const [helpOpen, setHelpOpen] = useState(false);
  const [testHover, setTestHover] = useState(false);
  const { channelId } = inputs;
  const micLocked = view.serverMuted || view.serverDeafened;

  return (
    <div data-voice-room={channelId} style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
      <div style={{ fontSize: 12, fontWeight: 700, color: view.connected ? GREEN : TOKEN.mutedText }}>
        {view.connected ? `● Connected · #${channelId}` : `# ${channelId}`}
      </div>
      {view.connected && view.reconnecting && (
        <div role="status" style={{ color: AMBER, fontSize: 12 }}>
          {RECONNECTING_TEXT}
        </div>
      )}
      {view.connected && view.insecureSignalling && (
        <div role="alert" style={{ display: 'flex', alignItems: 'center', gap: 6, color: RED, fontSize: 12 }}>
          <IconShieldExclamation size={14} />
          Voice signaling isn&apos;t encrypted for this server.
        </div>
      )}
      {!view.connected && view.insecureSignalling && (
        <div role="alert" style={{ display: 'flex', alignItems: 'center', gap: 6, color: RED, fontSize: 12 }}>
          <IconShieldExclamation size={14} />
          {INSECURE_REFUSED_TEXT}
        </div>
      )}
      {view.connected && view.shareFailure !== null && (
        <div role="alert" style={{ color: RED, fontSize: 12 }}>
          {view.shareFailure}
        </div>
      )}
      {view.noRoomEngine && (
        <div role="alert" style={{ color: RED, fontSize: 12 }}>
          {NO_ROOM_ENGINE_TEXT}
        </div>
      )}
      {/* Listed again once connected: before the microphone is captured the browser lists
          placeholders without ids or names. */}
      <MicDevicePicker key={view.connected ? 'connected' : 'not connected'} />
      <div style={{ display: 'flex', flexWrap: 'wrap', gap: 6, alignItems: 'center' }}>
        {view.connected ? (
          <>
            <RoundButton
              label={view.micOn ? 'Mute' : 'Unmute'}
              color={view.micOn ? BLUE : RED}
              disabled={micLocked}
              onPress={() => void session.toggleMic()}
            >
              {view.micOn ? <IconMicrophone size={16} /> : <IconMicrophoneOff size={16} />}
            </RoundButton>
            <RoundButton
              label={view.deafened ? 'Undeafen' : 'Deafen'}
              color={view.deafened ? RED : BLUE}
              disabled={view.serverDeafened}
              onPress={() => void session.toggleDeafen()}
            >
              {view.deafened ? <IconVolumeOff size={16} /> : <IconVolume size={16} />}
            </RoundButton>
            <span style={{ position: 'relative' }} onMouseEnter={() => setTestHover(true)} onMouseLeave={() => setTestHover(false)}>
              <button type="button" disabled style={pill(GREY, false, { opacity: 0.5, cursor: 'not-allowed' })}>
                <IconTestPipe size={14} /> Test Mic
              </button>
              {testHover && (
                <span
                  role="tooltip"
                  style={{
                    position: 'absolute',
                    bottom: '100%',
                    left: 0,
                    marginBottom: 4,
                    padding: '2px 6px',
                    fontSize: 11,
                    whiteSpace: 'nowrap',
                    background: PLAIN.nearBlack,
                    color: PLAIN.white,
                    borderRadius: 4,
                  }}
                >
                  Work in progress
                </span>
              )}
            </span>
            {view.denoiseApplied && (
              <>
                <button
                  type="button"
                  aria-pressed={view.denoiseOn}
                  onClick={() => session.setDenoise(!view.denoiseOn)}
                  style={pill(view.denoiseOn ? GREEN : GREY, view.denoiseOn)}
                >
                  <IconWand size={14} /> {view.denoiseOn ? 'Denoise On' : 'Denoise Off'}
                </button>
                <RoundButton label="About noise cancellation" color={GREY} outlined onPress={() => setHelpOpen(true)}>
                  <IconInfoCircle size={14} />
                </RoundButton>
              </>
            )}
            <button
              type="button"
              aria-pressed={view.statsOpen}
              onClick={() => session.setStatsOpen(!view.statsOpen)}
              style={pill(view.statsOpen ? BLUE : GREY, view.statsOpen)}
            >
              <IconActivity size={14} /> Stats
            </button>
            {view.sharing ? (
              <RoundButton label="Stop sharing" color={RED} onPress={() => void session.stopScreenShare()}>
                <IconDeviceDesktopOff size={16} />
              </RoundButton>
            ) : (
              <RoundButton label="Share screen" color={GREY} outlined onPress={() => void session.startScreenShare()}>
                <IconDeviceDesktop size={16} />
              </RoundButton>
            )}
            <button type="button" onClick={() => void session.leaveVoice()} style={pill(RED, false)}>
              <IconPhoneOff size={14} /> Leave
            </button>
          </>
        ) : (
          <button
            type="button"
            disabled={view.joining}
            onClick={() => void session.join()}
            style={pill(GREEN, true, { opacity: view.joining ? 0.6 : 1 })}
          >
            <IconMicrophone size={14} /> Join
          </button>
        )}
      </div>
      {view.connected && view.statsOpen && (
        <div style={{ border: `1px solid ${TOKEN.borderShort}`, borderRadius: 6, padding: 8 }}>
          <VoiceStatsPanel stats={view.stats} />
        </div>
      )}
      <GpuNoiseHelpDialog open={helpOpen} onClose={() => setHelpOpen(false)} />
    </div>
  );
}
