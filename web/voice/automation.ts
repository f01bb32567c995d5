// Test hooks of the voice pipeline for a program started with --automation: the end-to-end
// tests build the processed microphone, tap it as the host's room engine takes it and draw the
// host's frames in the real web view. A user of the program never has these.
import { buildProcessedAudio } from './mic/buildProcessedAudio';
import { createDenoiseMeter, measureRms } from './mic/denoiseMeter';
import { startFrameView } from './room/hostFrames';
import { startPcmTap } from './room/pcmTap';

function voiceHooks() {
  return {
    voice: { buildProcessedAudio, createDenoiseMeter, measureRms, startPcmTap, startFrameView },
  };
}

export type VoiceAutomationHooks = ReturnType<typeof voiceHooks>;

/** Adds the voice hooks to the page's test hooks (installed first by the foundation). */
export function installVoiceAutomationHooks(): void {
  const hooks = window.__VOSTRAL_TEST__;
  if (!hooks) throw new Error('the foundation test hooks are not installed');
  Object.assign(hooks, voiceHooks());
}
