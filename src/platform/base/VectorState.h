#pragma once

// Qt's string hashing (the AES path every QHash and QSet of strings takes on processors with vector AES)
// returns with the upper halves of the 256-bit vector registers still in use. On Intel processors every
// SSE instruction run in that state waits to merge them: the engine's row loops, the number formatting
// and the drawing, all built for SSE, then run about half as fast. A loop that may follow such a lookup
// clears that state first; it costs about a cycle and does nothing on processors without AVX.

namespace vorta::base {

inline void clearUpperVectorState() noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx)
        __asm__ volatile("vzeroupper" ::: "memory");
#endif
}

} // namespace vorta::base
