/*
 * Builds FLAC metadata blocks and swaps the metadata of an encoded stream. RiffBlock and
 * CommentsBlock go through FlacBlock, which leaves the last-block flag as the type byte has it.
 * WithMetadata settles the flags once the final order is known and copies the audio frames
 * unchanged.
 */
#include "support/flacfixtures.h"

#include <stdexcept>

namespace fixture {

Bytes FlacBlock(std::uint8_t type, const Bytes& body, std::int64_t declared) {
    // A declared value of zero or more replaces the true length, so a header can be made to
    // disagree with its body.
    const auto size = static_cast<std::uint32_t>(declared >= 0 ? declared : body.size());
    return Cat({Bytes{type, static_cast<std::uint8_t>(size >> 16),
                      static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)},
                body});
}

Bytes RiffBlock(const Chunk& chunk) {
    return FlacBlock(kFlacApplication, Cat({Text("riff"), ChunkBytes(chunk)}));
}

Bytes CommentsBlock(const std::vector<std::string>& comments, const std::string& vendor) {
    // The lengths inside this block are little-endian, unlike the one in the block header.
    Bytes body = Cat({LE32(static_cast<std::uint32_t>(vendor.size())), Text(vendor),
                      LE32(static_cast<std::uint32_t>(comments.size()))});
    for (const std::string& comment : comments)
        body = Cat({body, LE32(static_cast<std::uint32_t>(comment.size())), Text(comment)});
    return FlacBlock(kFlacVorbisComment, body);
}

Bytes WithMetadata(const Bytes& stream, const std::vector<Bytes>& blocks) {
    if (stream.size() < 8 || Slice(stream, 0, 4) != Text("fLaC"))
        throw std::invalid_argument("not a FLAC stream");
    std::size_t at = 4;
    Bytes streamInfo;
    for (bool last = false; !last;) {
        last = (stream.at(at) & 0x80) != 0;
        const std::size_t size = (std::size_t{stream.at(at + 1)} << 16) |
                                 (std::size_t{stream.at(at + 2)} << 8) | stream.at(at + 3);
        if ((stream[at] & 0x7F) == 0) streamInfo = Slice(stream, at, 4 + size);
        // Steps over the four header bytes and the body, so after the flagged block `at` is the
        // first byte of the frames.
        at += 4 + size;
    }
    Bytes all = Text("fLaC");
    std::vector<Bytes> ordered = {streamInfo};
    ordered.insert(ordered.end(), blocks.begin(), blocks.end());
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        Bytes block = ordered[i];
        block[0] =
            static_cast<std::uint8_t>((block[0] & 0x7F) | (i + 1 == ordered.size() ? 0x80 : 0));
        all = Cat({all, block});
    }
    return Cat({all, Slice(stream, at, stream.size() - at)});
}

}  // namespace fixture
