// Helpers of the module tests: a module written to a file and opened, and
// the data of its samples as bytes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sound/modules/modulereaders.h"
#include "support/testsupport.h"

// Writes `bytes` to `name` in `dir` and opens it as a module; fails the test
// when it does not open.
inline std::unique_ptr<TModule> OpenWritten(const TempDir& dir, const std::string& name,
                                            const Bytes& bytes) {
    WriteBytes(dir.File(name), bytes);
    TSoundOutcome outcome;
    std::unique_ptr<TModule> module = OpenModule(dir.File(name), outcome);
    EXPECT_NE(module, nullptr) << name << ": "
                               << (outcome.failure ? ErrorLine(*outcome.failure) : "");
    return module;
}

// The data ReadData gives for slot `index`; empty for a null buffer, and then
// `outcome` (when given) says why.
inline Bytes SampleData(TModule& module, std::size_t index, TSoundOutcome* outcome = nullptr) {
    TSoundOutcome read;
    std::unique_ptr<TBigBuffer> data = module.ReadData(index, read);
    if (outcome != nullptr) *outcome = read;
    return data ? BufferBytes(*data) : Bytes{};
}

// A ReadData that gives nothing, for a slot that holds nothing.
inline bool ReadsNothing(TModule& module, std::size_t index) {
    TSoundOutcome read;
    return module.ReadData(index, read) == nullptr && read.Ok();
}

inline TSampleDescription Description(std::uint32_t rate, std::uint16_t channels,
                                      std::uint16_t bits, std::optional<TSampleLoop> loop,
                                      std::uint8_t volume, std::string name) {
    TSampleDescription description;
    description.rate = rate;
    description.channels = channels;
    description.bits = bits;
    description.loop = loop;
    description.volume = volume;
    description.name = std::move(name);
    return description;
}

inline TSampleLoop Loop(std::uint32_t begin, std::uint32_t end,
                        TLoopKind kind = TLoopKind::kForward) {
    return TSampleLoop{begin, end, kind};
}
