// The microphone tap of the desktop program's voice rooms: hands the first channel of its input
// to the page in chunks (960 samples unless told otherwise), where it is cut into 10 ms frames
// and passed to the host's room engine. Its output stays silent.
class PcmTap extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const size = options && options.processorOptions && options.processorOptions.chunkSamples;
    this.chunkSamples = Number.isInteger(size) && size > 0 ? size : 960;
    this.chunk = new Float32Array(this.chunkSamples);
    this.filled = 0;
  }

  process(inputs) {
    const channel = inputs[0] && inputs[0][0];
    if (!channel) return true;
    let read = 0;
    while (read < channel.length) {
      const count = Math.min(channel.length - read, this.chunkSamples - this.filled);
      this.chunk.set(channel.subarray(read, read + count), this.filled);
      this.filled += count;
      read += count;
      if (this.filled === this.chunkSamples) {
        this.port.postMessage(this.chunk, [this.chunk.buffer]);
        this.chunk = new Float32Array(this.chunkSamples);
        this.filled = 0;
      }
    }
    return true;
  }
}

registerProcessor('pcm-tap', PcmTap);
