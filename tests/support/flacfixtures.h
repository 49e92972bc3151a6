// FLAC metadata for the tests: blocks built from the format's published
// layout, and a stream (made by an encoder) given other metadata. The frames
// themselves come from the encoder the test uses (libsndfile, sox).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace fixture {

inline constexpr std::uint8_t kFlacPadding = 1;
inline constexpr std::uint8_t kFlacApplication = 2;
inline constexpr std::uint8_t kFlacVorbisComment = 4;

// A metadata block: the type, the 24-bit length (or `declared`), the body;
// the last-block flag is set by WithMetadata.
Bytes FlacBlock(std::uint8_t type, const Bytes& body, std::int64_t declared = -1);
// An APPLICATION block of id "riff" holding one RIFF chunk.
Bytes RiffBlock(const Chunk& chunk);
// A VORBIS_COMMENT block: the vendor string, then the comments.
Bytes CommentsBlock(const std::vector<std::string>& comments, const std::string& vendor = "test");

// `stream` (a whole FLAC file) with its STREAMINFO block followed by
// `blocks` in place of its other metadata, the last of them flagged last.
Bytes WithMetadata(const Bytes& stream, const std::vector<Bytes>& blocks);

}  // namespace fixture
