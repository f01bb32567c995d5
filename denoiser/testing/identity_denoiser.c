/* A stand-in for the frame denoiser that hands every frame back unchanged, so that the wrapper's
 * buffering can be checked sample for sample: output n must be input n - FRAME_SIZE. */
#include <stdlib.h>
#include <string.h>

#include "../frame_denoiser.h"

enum { FRAME_SIZE = 480 };

struct DenoiseState {
    unsigned frames;
};

DenoiseState* rnnoise_create(RNNModel* model)
{
    (void)model;
    return calloc(1, sizeof(DenoiseState));
}

void rnnoise_destroy(DenoiseState* state)
{
    free(state);
}

float rnnoise_process_frame(DenoiseState* state, float* out, const float* in)
{
    ++state->frames;
    memcpy(out, in, FRAME_SIZE * sizeof(float));
    return 0.0f;
}
