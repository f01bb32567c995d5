/* The three operations of the frame denoiser that the wrapper is built around. The module links
 * the RNNoise sources (whose names these are); the wrapper's own tests link an identity stand-in
 * in their place. Frames are FRAME_SIZE samples scaled to the 16-bit range. */
#ifndef VOSTRAL_FRAME_DENOISER_H
#define VOSTRAL_FRAME_DENOISER_H

typedef struct DenoiseState DenoiseState;
typedef struct RNNModel RNNModel;

/* A new state with the built-in model when `model` is null. */
DenoiseState* rnnoise_create(RNNModel* model);
void rnnoise_destroy(DenoiseState* state);
/* Denoises one frame from `in` into `out`; the answer (voice probability) is not used here. */
float rnnoise_process_frame(DenoiseState* state, float* out, const float* in);

#endif
