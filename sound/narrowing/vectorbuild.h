// The builds of the narrowing's vector loops: one for any processor, and on
// x86-64 one for AVX2, twice as wide. A file builds its loops twice by
// inlining them (always_inline) into an entry point of each build, the second
// marked KESTRELLE_AVX2_BUILD, and runs the one an object was made with. Both
// give the same bytes, as the loops are integer arithmetic.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KESTRELLE_HAVE_AVX2_BUILD 1
#define KESTRELLE_AVX2_BUILD __attribute__((target("avx2")))
#else
#define KESTRELLE_HAVE_AVX2_BUILD 0
#endif

// kBest is the widest build the processor runs.
enum class TVectorBuild { kBest, kPlain, kAVX2 };

// Whether this processor runs `build` (kBest and kPlain always).
bool CanRunVectorBuild(TVectorBuild build);
// kBest made definite; any other build as it is.
TVectorBuild ChosenBuild(TVectorBuild build);
