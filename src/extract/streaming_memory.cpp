/*
 * Copies and clears byte ranges, using 16-byte streaming stores for ranges of at least
 * kStreamingMinBytes when SSE2 is available, and plain memcpy or memset otherwise. publishStores
 * fences the streamed writes before another thread reads them.
 */
#include "extract/streaming_memory.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nocturo::extract {

void copyBytes(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
#if defined(__SSE2__)
    if (n >= kStreamingMinBytes) {
        // _mm_stream_si128 needs a 16-byte aligned destination, so bytes are copied singly until
        // dst is aligned; a dst ending in 5 copies 11 bytes first. With n at least 4096 this
        // cannot use up n.
        while ((reinterpret_cast<std::uintptr_t>(dst) & 15) != 0) {
            *dst++ = *src++;
            --n;
        }
        for (; n >= 64; n -= 64, dst += 64, src += 64) {
            // The source may stay unaligned: unaligned loads are used.
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 32));
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 48));
            _mm_stream_si128(reinterpret_cast<__m128i*>(dst), a);
            _mm_stream_si128(reinterpret_cast<__m128i*>(dst + 16), b);
            _mm_stream_si128(reinterpret_cast<__m128i*>(dst + 32), c);
            _mm_stream_si128(reinterpret_cast<__m128i*>(dst + 48), d);
        }
    }
#endif
    // Copies the tail under 64 bytes, or the whole range when short or without SSE2.
    std::memcpy(dst, src, n);
}

void zeroBytes(std::uint8_t* dst, std::size_t n) {
#if defined(__SSE2__)
    if (n >= kStreamingMinBytes) {
        while ((reinterpret_cast<std::uintptr_t>(dst) & 15) != 0) {
            *dst++ = 0;
            --n;
        }
        const __m128i z = _mm_setzero_si128();
        for (; n >= 64; n -= 64, dst += 64) {
            _mm_stream_si128(reinterpret_cast<__m128i*>(dst), z);
            _mm_stream_si128(reinterpret_cast<__m128i*>(dst + 16), z);
            _mm_stream_si128(reinterpret_cast<__m128i*>(dst + 32), z);
            _mm_stream_si128(reinterpret_cast<__m128i*>(dst + 48), z);
        }
    }
#endif
    std::memset(dst, 0, n);
}

void publishStores() {
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

}  // namespace nocturo::extract
