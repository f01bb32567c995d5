/* The noise suppressor's block interface: the page writes 128 samples to the input block, calls
 * process_block and reads 128 samples from the output block. The WebAssembly module exports
 * these under the names `init`, `input_ptr`, `output_ptr` and `process_block`. */
#ifndef VOSTRAL_AUDIO_NATIVE_H
#define VOSTRAL_AUDIO_NATIVE_H

#include <stdint.h>

#define AUDIO_NATIVE_FRAME_SIZE 480
#define AUDIO_NATIVE_BLOCK_SIZE 128
#define AUDIO_NATIVE_RING_CAPACITY (AUDIO_NATIVE_FRAME_SIZE + AUDIO_NATIVE_BLOCK_SIZE)

/* Creates a fresh denoiser state (freeing an earlier one), empties the input ring and primes the
 * output ring with one frame of zeros. */
void audio_native_init(void);
/* Consumes the input block and fills the output block; does nothing before audio_native_init. */
void audio_native_process_block(void);
float* audio_native_input_block(void);
float* audio_native_output_block(void);

#ifdef AUDIO_NATIVE_TEST_HOOKS
/* What the wrapper's own tests look at; the shipped module has none of these. */
uint32_t audio_native_input_len(void);
uint32_t audio_native_output_len(void);
uint32_t audio_native_frames_last_call(void);
#endif

#endif
