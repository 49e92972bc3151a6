/*
 * Gives each thread its own uninitialised piece area, freed at thread exit.
 */
#include "sound/sample/sampleio.h"

std::uint8_t* PieceArea() {
    thread_local const std::unique_ptr<std::uint8_t[]> area =
        std::make_unique_for_overwrite<std::uint8_t[]>(kPieceBytes);
    return area.get();
}
