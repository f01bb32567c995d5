/* The wrapper between the audio thread's 128-sample render blocks and the denoiser's 480-sample
 * frames. Everything it buffers lives in fixed static arrays; the page side is a plain copy in,
 * call, copy out.
 *
 * After audio_native_init and after every audio_native_process_block,
 * input_len + output_len == FRAME_SIZE and input_len < FRAME_SIZE: a block appended to the input
 * ring never overflows it, at most one frame runs per call, and the output ring always holds a
 * whole block when one is drained. The primed frame of zeros is what makes the sum hold from the
 * start; it delays the signal by exactly one frame. */
#include "audio_native.h"

#include <stddef.h>
#include <string.h>

#include "frame_denoiser.h"

#if defined(__wasm__)
#define EXPORTED_AS(name) __attribute__((export_name(name)))
#else
#define EXPORTED_AS(name)
#endif

enum {
    FRAME_SIZE = AUDIO_NATIVE_FRAME_SIZE,
    BLOCK_SIZE = AUDIO_NATIVE_BLOCK_SIZE,
    RING_CAPACITY = AUDIO_NATIVE_RING_CAPACITY,
};

/* The denoiser works on the 16-bit integer range; the page on -1..1. Both factors are powers of
 * two, so the round trip is exact. Nothing is clipped. */
static const float INPUT_SCALE = 32768.0f;
static const float OUTPUT_SCALE = 1.0f / 32768.0f;

static float INPUT_BLK[BLOCK_SIZE];
static float OUTPUT_BLK[BLOCK_SIZE];
static float INPUT_RING[RING_CAPACITY];
static uint32_t INPUT_LEN;
static float OUTPUT_RING[RING_CAPACITY];
static uint32_t OUTPUT_LEN;
static DenoiseState* DENOISER;

static float FRAME_IN[FRAME_SIZE];
static float FRAME_OUT[FRAME_SIZE];

#ifdef AUDIO_NATIVE_TEST_HOOKS
static uint32_t FRAMES_LAST_CALL;
#endif

/* A new denoiser state that has already run once. The denoiser builds its transform tables on
 * its first frame and allocates scratch buffers on every frame; a silent frame here makes the
 * allocator reserve all of that now, so that the audio path never has to grow the memory (which
 * would replace the buffer the page's views are made on). The state that ran the silent frame is
 * not the one kept: a silent frame still moves the pitch tracker, and a fresh state is what every
 * stream starts from. Its blocks go back to the allocator and the fresh state takes them again. */
static DenoiseState* warmed_up_state(void)
{
    DenoiseState* warm_up = rnnoise_create(NULL);
    memset(FRAME_IN, 0, sizeof FRAME_IN);
    rnnoise_process_frame(warm_up, FRAME_OUT, FRAME_IN);
    rnnoise_destroy(warm_up);
    return rnnoise_create(NULL);
}

EXPORTED_AS("init")
void audio_native_init(void)
{
    DenoiseState* fresh = warmed_up_state();
    if (DENOISER != NULL)
        rnnoise_destroy(DENOISER);
    DENOISER = fresh;
    INPUT_LEN = 0;
    for (size_t i = 0; i < RING_CAPACITY; ++i)
        OUTPUT_RING[i] = 0.0f;
    OUTPUT_LEN = FRAME_SIZE;
}

EXPORTED_AS("input_ptr")
float* audio_native_input_block(void)
{
    return INPUT_BLK;
}

EXPORTED_AS("output_ptr")
float* audio_native_output_block(void)
{
    return OUTPUT_BLK;
}

EXPORTED_AS("process_block")
void audio_native_process_block(void)
{
    if (DENOISER == NULL)
        return;
#ifdef AUDIO_NATIVE_TEST_HOOKS
    FRAMES_LAST_CALL = 0;
#endif

    memcpy(&INPUT_RING[INPUT_LEN], INPUT_BLK, sizeof INPUT_BLK);
    INPUT_LEN += BLOCK_SIZE;

    while (INPUT_LEN >= FRAME_SIZE) {
        for (size_t i = 0; i < FRAME_SIZE; ++i)
            FRAME_IN[i] = INPUT_RING[i] * INPUT_SCALE;
        rnnoise_process_frame(DENOISER, FRAME_OUT, FRAME_IN);
        for (size_t i = 0; i < FRAME_SIZE; ++i)
            OUTPUT_RING[OUTPUT_LEN + i] = FRAME_OUT[i] * OUTPUT_SCALE;
        OUTPUT_LEN += FRAME_SIZE;
        memmove(INPUT_RING, &INPUT_RING[FRAME_SIZE], (INPUT_LEN - FRAME_SIZE) * sizeof(float));
        INPUT_LEN -= FRAME_SIZE;
#ifdef AUDIO_NATIVE_TEST_HOOKS
        ++FRAMES_LAST_CALL;
#endif
    }

    uint32_t k = OUTPUT_LEN < BLOCK_SIZE ? OUTPUT_LEN : BLOCK_SIZE;
    memcpy(OUTPUT_BLK, OUTPUT_RING, k * sizeof(float));
    for (uint32_t i = k; i < BLOCK_SIZE; ++i)
        OUTPUT_BLK[i] = 0.0f;
    memmove(OUTPUT_RING, &OUTPUT_RING[k], (OUTPUT_LEN - k) * sizeof(float));
    OUTPUT_LEN -= k;
}

#ifdef AUDIO_NATIVE_TEST_HOOKS
EXPORTED_AS("input_len")
uint32_t audio_native_input_len(void)
{
    return INPUT_LEN;
}

EXPORTED_AS("output_len")
uint32_t audio_native_output_len(void)
{
    return OUTPUT_LEN;
}

EXPORTED_AS("frames_last_call")
uint32_t audio_native_frames_last_call(void)
{
    return FRAMES_LAST_CALL;
}
#endif
