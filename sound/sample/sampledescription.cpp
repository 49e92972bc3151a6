/*
 * Cuts loops to a sample's length and turns byte counts into seconds.
 */
#include "sound/sample/sampledescription.h"

#include <algorithm>

std::optional<TSampleLoop> LoopWithin(const std::optional<TSampleLoop>& loop,
                                      std::uint64_t frames) {
    if (!loop) return std::nullopt;
    TSampleLoop within = *loop;
    within.begin = static_cast<std::uint32_t>(std::min<std::uint64_t>(within.begin, frames));
    within.end = static_cast<std::uint32_t>(std::min<std::uint64_t>(within.end, frames));
    // For 1000 frames, a loop 800 to 1200 becomes 800 to 1000, while 1000 to 1200 collapses to
    // 1000 to 1000 and is dropped.
    if (within.begin >= within.end) return std::nullopt;
    return within;
}

double SecondsOf(std::uint64_t bytes, std::uint32_t bytesPerFrame, std::uint32_t rate) {
    if (bytesPerFrame == 0 || rate == 0) return 0;
    return static_cast<double>(bytes / bytesPerFrame) / rate;
}
