/*
 * Turns a TXFile from a subclass's LoadData into a reported outcome, and a listing's damage into
 * one answer.
 */
#include "sound/modules/module.h"

#include <algorithm>

#include "sound/sample/errors.h"

bool TModuleListing::IsDamaged() const {
    return !damage.empty() || std::any_of(samples.begin(), samples.end(),
                                          [](const TModuleSample& s) { return !s.damage.empty(); });
}

std::unique_ptr<TBigBuffer> TModule::ReadData(std::size_t index, TSoundOutcome& outcome) {
    // A bad index throws std::out_of_range to the caller instead of filling `outcome`.
    if (listing.samples.at(index).IsEmpty()) return nullptr;
    try {
        return LoadData(index);
    } catch (const TXFile& failure) {
        outcome.failure = failure;
        return nullptr;
    }
}
