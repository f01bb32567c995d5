// The screen capture of the desktop program: the host captures the screen once the share is
// published, and the page's stream is a preview drawn from the host's own frames ("local"). The
// stream exists at once, before the host has a frame, and fills as the frames come.
import { startFrameView, type FrameView } from '../room/hostFrames';

export function captureHostScreen(
  show: (key: string) => FrameView = startFrameView,
  streamOf: (track: MediaStreamTrack) => MediaStream = (track) => new MediaStream([track]),
): Promise<MediaStream> {
  return Promise.resolve(streamOf(show('local').track));
}
