// Microsoft ADPCM blocks as WAV files hold them (format tag 0x0002): 4 bits a
// sample, each the error of a prediction from the two samples before, in
// units of a scale that adapts to the sound.
//
// A block starts with, for each channel in turn: the predictor (an index
// into the seven standard coefficient pairs), then the initial scale, then
// the second and the first sample (16-bit signed, little-endian each). Its
// first two frames are those samples; then a nibble a sample, the high
// nibble of a byte first, the channels interleaved. A block of `blockAlign`
// bytes makes 2 × (blockAlign - 6 × channels) / channels frames.
//
// The coefficients are always the seven standard pairs, whatever the "fmt "
// chunk lists (the decoders in use read them so), and a predictor beyond
// them counts as the first; the scale is 16 bits and wraps as the reference
// decoder's does.
#pragma once

#include <cstddef>
#include <cstdint>

std::size_t MsAdpcmFramesPerBlock(std::size_t blockAlign, unsigned channels);

// Decodes one block of `channels` (1 or 2) into its frames, interleaved, at
// `out`, which holds MsAdpcmFramesPerBlock frames.
void DecodeMsAdpcmBlock(const std::uint8_t* block, std::size_t blockAlign, unsigned channels,
                        std::int16_t* out);
