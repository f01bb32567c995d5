/* The native build of the module's sources, for tests and benchmarks.
 *
 *   denoise_stream < in.f32 > out.f32   streams 32-bit float mono samples through the wrapper (the
 *                                       last block padded with zeros) and writes what comes out
 *   denoise_stream --bench < in.f32     times every call that runs a frame and prints the figures
 */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "../audio_native.h"

enum { BLOCK_SIZE = AUDIO_NATIVE_BLOCK_SIZE, FRAME_SIZE = AUDIO_NATIVE_FRAME_SIZE, SAMPLE_RATE = 48000 };

static float* read_all(FILE* in, size_t* count)
{
    size_t capacity = 1 << 20, used = 0;
    float* samples = malloc(capacity * sizeof(float));
    for (;;) {
        if (samples == NULL)
            return NULL;
        used += fread(samples + used, sizeof(float), capacity - used, in);
        if (used < capacity)
            break;
        capacity *= 2;
        samples = realloc(samples, capacity * sizeof(float));
    }
    *count = used;
    return samples;
}

static double now_ns(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec * 1e9 + (double)ts.tv_nsec;
}

static int by_value(const void* a, const void* b)
{
    double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

/* Whether call `call` (1 = the first after init) completes a frame: 128-sample blocks fill
 * 480-sample frames on calls 4, 8, 12 and 15 of every 15. */
static int runs_frame(size_t call)
{
    return (call * BLOCK_SIZE) / FRAME_SIZE > ((call - 1) * BLOCK_SIZE) / FRAME_SIZE;
}

int main(int argc, char** argv)
{
    int bench = argc > 1 && strcmp(argv[1], "--bench") == 0;
    size_t count = 0;
    float* samples = read_all(stdin, &count);
    if (samples == NULL) {
        fprintf(stderr, "denoise_stream: out of memory\n");
        return 1;
    }
    size_t blocks = (count + BLOCK_SIZE - 1) / BLOCK_SIZE;
    double* frame_ns = bench ? malloc((blocks / 3 + 1) * sizeof(double)) : NULL;
    size_t frames = 0;
    double total_ns = 0;

    audio_native_init();
    float* input = audio_native_input_block();
    float* output = audio_native_output_block();
    for (size_t b = 0; b < blocks; ++b) {
        size_t start = b * BLOCK_SIZE;
        size_t n = count - start < BLOCK_SIZE ? count - start : BLOCK_SIZE;
        memcpy(input, samples + start, n * sizeof(float));
        memset(input + n, 0, (BLOCK_SIZE - n) * sizeof(float));
        double before = bench ? now_ns() : 0;
        audio_native_process_block();
        if (bench) {
            double took = now_ns() - before;
            total_ns += took;
            if (runs_frame(b + 1))
                frame_ns[frames++] = took;
        } else if (fwrite(output, sizeof(float), BLOCK_SIZE, stdout) != BLOCK_SIZE) {
            fprintf(stderr, "denoise_stream: write failed: %s\n", strerror(errno));
            return 1;
        }
    }

    if (bench && frames > 0) {
        qsort(frame_ns, frames, sizeof(double), by_value);
        double audio_s = (double)(blocks * BLOCK_SIZE) / SAMPLE_RATE;
        size_t p99 = (size_t)((double)(frames - 1) * 0.99);
        printf("{\"frames\":%zu,\"medianUs\":%.2f,\"p99Us\":%.2f,\"maxUs\":%.2f,\"realTimeFactor\":%.5f}\n", frames,
               frame_ns[frames / 2] / 1e3, frame_ns[p99] / 1e3, frame_ns[frames - 1] / 1e3, total_ns / 1e9 / audio_s);
    }
    free(frame_ns);
    free(samples);
    return 0;
}
