/*
 * Clips a sample's loop to the frames present.
 */
#include "sampledescription.h"

#include <algorithm>

std::optional<TSampleLoop> LoopWithin(const std::optional<TSampleLoop>& loop,
                                      std::uint64_t frames) {
    if (!loop) return std::nullopt;
    TSampleLoop within = *loop;
    within.begin = static_cast<std::uint32_t>(std::min<std::uint64_t>(within.begin, frames));
    within.end = static_cast<std::uint32_t>(std::min<std::uint64_t>(within.end, frames));
    // With 100 frames, a loop 50 to 200 becomes 50 to 100; one from 120 collapses to 100, 100 and
    // is dropped.
    if (within.begin >= within.end) return std::nullopt;
    return within;
}
