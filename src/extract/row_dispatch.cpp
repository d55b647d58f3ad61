// The one place that picks how the rows of a draw are done.
#include "extract/first_pass.h"

namespace nocturo::extract {

#if defined(NOCTURO_AVX2_CODE)
bool cpuHasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

RowFunction pickRowFunction(const Pass& P, bool backgroundOnly, bool specified) {
#if defined(NOCTURO_AVX2_CODE)
    if (!backgroundOnly && P.avx2Rows) return avx2RowFunction(specified);
#else
    (void)P;
#endif
    return scalarRowFunction(backgroundOnly, specified);
}

}  // namespace nocturo::extract
