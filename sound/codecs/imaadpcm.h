// IMA ADPCM (DVI) blocks as WAV files hold them (format tag 0x0011): 4 bits a
// sample, each the step from the sample before in units of a step size that
// adapts to the sound.
//
// A block starts with a 4-byte header per channel: the first sample (16-bit
// signed, little-endian), the index into the table of step sizes, and a
// reserved byte. Then the channels take turns with 4 bytes each, 8 samples,
// the low nibble of a byte first. A block of `blockAlign` bytes makes
// 2 × (blockAlign - 4 × channels) / channels + 1 frames.
#pragma once

#include <cstddef>
#include <cstdint>

// The frames a block of `blockAlign` bytes of `channels` makes.
std::size_t ImaAdpcmFramesPerBlock(std::size_t blockAlign, unsigned channels);

// Decodes one block of `channels` (1 or 2) into its frames, interleaved, at
// `out`, which holds ImaAdpcmFramesPerBlock frames. A stereo block must
// hold whole groups of 8 bytes after its headers.
void DecodeImaAdpcmBlock(const std::uint8_t* block, std::size_t blockAlign, unsigned channels,
                         std::int16_t* out);
