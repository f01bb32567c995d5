// Where the Denoise switch's info button leads: what the suppressor is and how an outside one
// would be used instead.
import { Dialog } from '../../foundation/overlay/Dialog';

export function GpuNoiseHelpDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  return (
    <Dialog open={open} onClose={onClose} title="About GPU noise cancellation" width={420}>
      <p>
        Vostral&apos;s &quot;Denoise&quot; uses RNNoise, running locally on your CPU — no GPU needed, works the same for
        everyone.
      </p>
      <p>
        If you have an NVIDIA RTX GPU or a recent AMD GPU, their own software (NVIDIA Broadcast or AMD Noise Suppression)
        can do this at the operating-system level instead, sometimes with better quality. It works as a virtual
        microphone: enable it in NVIDIA&apos;s or AMD&apos;s own app, then pick the resulting virtual mic in Vostral&apos;s
        device selector — Vostral doesn&apos;t need to know anything about it.
      </p>
      <p>
        If you switch to one of those, you&apos;ll probably want to turn Vostral&apos;s own Denoise off — running two noise
        suppressors on the same audio can sound worse than either alone.
      </p>
    </Dialog>
  );
}
