// Packed files for the tests, made with the packers' own reference libraries
// (zlib, libbzip2, liblzma) or, for zip, from its published layout: what a
// module archive holds, and the damage and the bombs to refuse.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/testsupport.h"

namespace fixture {

// One gzip member of `bytes` (several in a row are one stream, as gzip reads
// them).
Bytes Gzip(const Bytes& bytes);
// `members` gzip members in a row of `zeros` zero bytes each, made at the
// fastest level without ever holding them: a small file that unpacks to a
// great deal.
Bytes GzipOfZeros(std::uint64_t zeros, unsigned members);
// One bzip2 stream of `bytes`.
Bytes Bzip2(const Bytes& bytes);
// One xz stream of `bytes`.
Bytes Xz(const Bytes& bytes);

struct ZipEntry {
    std::string name;
    Bytes bytes;
};
// A zip archive of `entries` in order, each stored as it is (no compression),
// with its CRC and the central directory.
Bytes Zip(const std::vector<ZipEntry>& entries);

}  // namespace fixture
