// Where the engine may hold AVX2 code at all: x86-64 with a compiler that takes per-function
// target attributes. Everything vectorised is compiled under NOCTURO_AVX2_CODE and runs only
// after cpuHasAvx2() said yes, so the same binary still runs on a processor without AVX2.
// NOCTURO_NO_AVX2 leaves it all out, as on any other processor (the plain rows then serve alone).
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(NOCTURO_NO_AVX2)
#include <immintrin.h>
#define NOCTURO_AVX2_CODE 1
// A function compiled for AVX2; the _INLINE form for the small helpers of the hot loops.
#define NOCTURO_AVX2_TARGET __attribute__((target("avx2")))
#define NOCTURO_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline
#endif
