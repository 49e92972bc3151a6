/*
 * Makes gzip, bzip2, xz and zip data wholly in memory; the functions share no state. Gzip, Bzip2
 * and Xz reserve the largest size the output can reach, compress in a single call, then cut the
 * buffer to the length written, and a library error there is thrown as std::runtime_error.
 * GzipOfZeros streams its input in blocks instead, and Zip lays out its records by hand.
 */
#include "support/packing.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <stdexcept>

#include "support/fixtures.h"

namespace fixture {

Bytes Gzip(const Bytes& bytes) {
    z_stream stream{};
    // 15 window bits, and 16 more for the gzip header and trailer.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        throw std::runtime_error("deflateInit2");
    // Asked after deflateInit2, so that the bound counts the gzip wrapper too. With this much room
    // one Z_FINISH call has to reach Z_STREAM_END.
    Bytes out(deflateBound(&stream, bytes.size()));
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    // Freed before the result is checked, so the throw leaks nothing; total_out is a field of our
    // own struct and can still be read.
    deflateEnd(&stream);
    if (result != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(stream.total_out);
    return out;
}

Bytes GzipOfZeros(std::uint64_t zeros, unsigned members) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    const Bytes block(1 << 20, 0);
    Bytes member;
    Bytes out(1 << 16);
    // Z_FINISH goes with the block that brings `left` to 0: 2.5 MiB are fed as 1, 1 and 0.5 MiB.
    // With `zeros` 0 the single pass finishes an empty member.
    for (std::uint64_t left = zeros;;) {
        const std::uint64_t now = std::min<std::uint64_t>(left, block.size());
        left -= now;
        stream.next_in = const_cast<Bytef*>(block.data());
        stream.avail_in = static_cast<uInt>(now);
        int result = Z_OK;
        // A full `out` may mean that more output is pending, so deflate is called again; the last
        // block also repeats until the trailer is written.
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            result = deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
            member.insert(member.end(), out.begin(), out.end() - stream.avail_out);
        } while (stream.avail_out == 0 || (left == 0 && result != Z_STREAM_END));
        if (left == 0) break;
    }
    deflateEnd(&stream);
    Bytes all;
    for (unsigned i = 0; i < members; ++i) all.insert(all.end(), member.begin(), member.end());
    return all;
}

Bytes Bzip2(const Bytes& bytes) {
    // libbzip2 asks for 1 percent and 600 bytes over the input: 1000 bytes get 1610.
    Bytes out(bytes.size() + bytes.size() / 100 + 600);
    auto size = static_cast<unsigned>(out.size());
    if (BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size,
                                 const_cast<char*>(reinterpret_cast<const char*>(bytes.data())),
                                 static_cast<unsigned>(bytes.size()), 9, 0, 0) != BZ_OK)
        throw std::runtime_error("BZ2_bzBuffToBuffCompress");
    out.resize(size);
    return out;
}

Bytes Xz(const Bytes& bytes) {
    Bytes out(lzma_stream_buffer_bound(bytes.size()));
    std::size_t size = 0;
    if (lzma_easy_buffer_encode(LZMA_PRESET_DEFAULT, LZMA_CHECK_CRC64, nullptr, bytes.data(),
                                bytes.size(), out.data(), &size, out.size()) != LZMA_OK)
        throw std::runtime_error("lzma_easy_buffer_encode");
    out.resize(size);
    return out;
}

Bytes Zip(const std::vector<ZipEntry>& entries) {
    Bytes out;
    Bytes directory;
    for (const ZipEntry& entry : entries) {
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, entry.bytes.data(), static_cast<uInt>(entry.bytes.size())));
        const auto size = static_cast<std::uint32_t>(entry.bytes.size());
        const auto nameSize = static_cast<std::uint16_t>(entry.name.size());
        // Taken before the entry is appended, so it points at this local header: after a first
        // entry with a 1-byte name and 3 bytes of data it is 30 + 1 + 3 = 34.
        const auto offset = static_cast<std::uint32_t>(out.size());
        // Version 1.0, no flags, stored, no time, the CRC and both sizes.
        out = Cat({out, LE32(0x04034B50), LE16(10), LE16(0), LE16(0), LE32(0), LE32(crc),
                   LE32(size), LE32(size), LE16(nameSize), LE16(0), Text(entry.name), entry.bytes});
        directory = Cat({directory, LE32(0x02014B50), LE16(10), LE16(10), LE16(0), LE16(0), LE32(0),
                         LE32(crc), LE32(size), LE32(size), LE16(nameSize), LE16(0), LE16(0),
                         LE16(0), LE16(0), LE32(0), LE32(offset), Text(entry.name)});
    }
    const auto count = static_cast<std::uint16_t>(entries.size());
    // The directory starts where the entries end, hence out.size() as its offset.
    return Cat({out, directory, LE32(0x06054B50), LE16(0), LE16(0), LE16(count), LE16(count),
                LE32(static_cast<std::uint32_t>(directory.size())),
                LE32(static_cast<std::uint32_t>(out.size())), LE16(0)});
}

}  // namespace fixture
