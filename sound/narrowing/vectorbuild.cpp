/*
 * Asks the processor whether it has AVX2, and settles from that which builds can run and what
 * kBest becomes.
 */
#include "sound/narrowing/vectorbuild.h"

namespace {

bool ProcessorHasAVX2() {
#if KESTRELLE_HAVE_AVX2_BUILD
    // Initialised on the first call only; later calls reuse the answer.
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
#else
    return false;
#endif
}

}  // namespace

bool CanRunVectorBuild(TVectorBuild build) {
    return build != TVectorBuild::kAVX2 || ProcessorHasAVX2();
}

TVectorBuild ChosenBuild(TVectorBuild build) {
    // A named build returns unchecked, even kAVX2; CanRunVectorBuild tests that.
    if (build != TVectorBuild::kBest) return build;
    return ProcessorHasAVX2() ? TVectorBuild::kAVX2 : TVectorBuild::kPlain;
}
