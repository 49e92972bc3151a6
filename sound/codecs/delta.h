// Delta-coded samples, as XM modules always store them and IT modules may
// (convert bit 2): each stored value is the difference to the sample before,
// 0 before the first, wrapping at the samples' width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// T is std::int8_t or std::int16_t. Decodes a channel run by run: the sum
// goes on from one call to the next.
template <typename T>
class TDeltaDecoder {
public:
    // Turns `count` differences at `values` into samples, in place.
    void Decode(T* values, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            sum = static_cast<Unsigned>(sum + static_cast<Unsigned>(values[i]));
            values[i] = static_cast<T>(sum);
        }
    }

private:
    using Unsigned = std::make_unsigned_t<T>;
    Unsigned sum = 0;
};
