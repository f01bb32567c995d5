// The noise suppressor's audio processor. It runs on the audio rendering thread: it instantiates
// the denoiser module that the page compiled and handed over (it fetches nothing itself) and feeds
// it one 128-sample render block per call. The module buffers 128-sample blocks into its 480-sample
// frames, so this side is a plain copy in, call, copy out.
//
// Port messages:
//   page -> processor  {type: "setEnabled", value}  processing on or off (a missing value is off)
//                      {type: "handOver", samples}  hand the processor's output to the page in
//                                                   chunks of `samples` (a whole number above 0);
//                                                   any other count stops it. Anything else is
//                                                   ignored
//   processor -> page  {type: "ready", value}       sent once at construction: whether the module
//                                                   runs, so the page never reports a suppressor
//                                                   that only passes audio through
//                      Float32Array                 one chunk of the output, while handing over
//
// The hand-over lets the desktop program, which sends the microphone from its host, read the
// processed sound here rather than through a second processor on the same audio thread.

const BLOCK_SIZE = 128;

class NoiseSuppressor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.exports = null;
    this.inputView = null;
    this.outputView = null;
    this.enabled = true;
    this.chunk = null;
    this.filled = 0;

    const wasmModule = options && options.processorOptions ? options.processorOptions.wasmModule : undefined;
    if (wasmModule) {
      try {
        const exports = new WebAssembly.Instance(wasmModule, {}).exports;
        exports.init();
        this.exports = exports;
        this.makeViews();
      } catch {
        this.exports = null;
        this.inputView = null;
        this.outputView = null;
      }
    }

    this.port.onmessage = (event) => {
      const message = event.data;
      if (message === null || typeof message !== 'object') return;
      if (message.type === 'setEnabled') this.enabled = Boolean(message.value);
      else if (message.type === 'handOver') this.startHandOver(message.samples);
    };
    this.port.postMessage({ type: 'ready', value: this.exports !== null });
  }

  startHandOver(samples) {
    this.chunk = Number.isInteger(samples) && samples > 0 ? new Float32Array(samples) : null;
    this.filled = 0;
  }

  /** Adds a rendered block to the chunk being filled; posts the chunk once it is full. */
  handOver(block) {
    let read = 0;
    while (read < block.length) {
      const count = Math.min(block.length - read, this.chunk.length - this.filled);
      this.chunk.set(block.subarray(read, read + count), this.filled);
      this.filled += count;
      read += count;
      if (this.filled === this.chunk.length) {
        const full = this.chunk;
        this.chunk = new Float32Array(full.length);
        this.filled = 0;
        this.port.postMessage(full, [full.buffer]);
      }
    }
  }

  /** Views on the module's two blocks in its current memory buffer (again after every growth). */
  makeViews() {
    const buffer = this.exports.memory.buffer;
    this.inputView = new Float32Array(buffer, this.exports.input_ptr(), BLOCK_SIZE);
    this.outputView = new Float32Array(buffer, this.exports.output_ptr(), BLOCK_SIZE);
  }

  process(inputs, outputs) {
    const output = outputs[0] && outputs[0][0];
    if (!output) return true;
    this.render(inputs[0] && inputs[0][0], output);
    if (this.chunk !== null) this.handOver(output);
    return true;
  }

  render(input, output) {
    if (this.exports === null || !input || !this.enabled) {
      if (input) output.set(input);
      return;
    }

    if (this.inputView.buffer !== this.exports.memory.buffer) this.makeViews();
    this.inputView.set(input);
    this.exports.process_block();
    // A growth of the memory inside the call detaches the views made before it; reading the
    // output through them would yield nothing. Look again before copying out.
    if (this.outputView.buffer !== this.exports.memory.buffer) this.makeViews();
    output.set(this.outputView);
  }
}

registerProcessor('noise-suppressor', NoiseSuppressor);
