#include "sound/modules/mod.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "sound/modules/storedmodule.h"

namespace {

using namespace mod_header;

constexpr unsigned kMostChannels = 32;
constexpr std::uint8_t kLastPattern = 127;
constexpr unsigned kLongestSampleWords = 0x8000;  // 64 KiB

// The rates of the finetunes 0 to 7, then -8 to -1: the table ScreamTracker 3
// and Impulse Tracker use when they load a MOD, and MikMod's. Neither rule it
// might come from reproduces it: 8363 × 2^(ft/96) (FastTracker 2's, and what
// libxmp's finetune means) and the ratio of ProTracker's periods for C-2
// (428 at finetune 0) agree with each other within 2 cents, but from
// finetune 1 to 7 the table lies up to 8 cents below both (8757 Hz at 7,
// against 8797 and 8795), and by 1 to 4 cents below them at -7 to -1. The
// rate of a sample is what the trackers that carry it on give it, so the
// table holds as it is.
constexpr std::array<std::uint32_t, 16> kFinetuneRates = {
    8363, 8413, 8463, 8529, 8581, 8651, 8723, 8757, 7895, 7941, 7985, 8046, 8107, 8169, 8232, 8280,
};

std::uint16_t GetBE16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

bool IsPlainText(const std::uint8_t* field, std::size_t width) {
    return std::all_of(field, field + width,
                       [](std::uint8_t c) { return c == 0 || (c >= 0x20 && c < 0x7F); });
}

// The layout of one form.
struct TFormLayout {
    unsigned samples;
    std::size_t songLengthAt;
    std::size_t ordersAt;
    std::size_t patternsAt;
};

TFormLayout LayoutOf(TModForm form) {
    return form == TModForm::k31Samples ? TFormLayout{31, 950, 952, kSize}
                                        : TFormLayout{15, 470, 472, kSoundtrackerSize};
}

// The patterns stored: one more than the highest order entry. An entry past
// 127 is no pattern number; like libxmp, the count stops at the first one,
// since what follows it is no order list either (garbage after the song in
// some files).
unsigned StoredPatterns(const std::uint8_t* orders) {
    unsigned highest = 0;
    for (std::size_t i = 0; i < 128 && orders[i] <= kLastPattern; ++i)
        highest = std::max<unsigned>(highest, orders[i]);
    return highest + 1;
}

}  // namespace

std::optional<TModTag> ParseModTag(const std::uint8_t* tag) {
    const std::string text(reinterpret_cast<const char*>(tag), 4);
    for (const char* four : {"M.K.", "M!K!", "M&K!", "N.T.", "FLT4"})
        if (text == four) return TModTag{4, false};
    if (text == "FLT8") return TModTag{8, true};
    if (text == "CD61") return TModTag{6, false};
    if (text == "CD81" || text == "OKTA" || text == "OCTA") return TModTag{8, false};
    unsigned channels = 0;
    if (IsDigit(tag[0]) && text.compare(1, 3, "CHN") == 0) channels = tag[0] - '0';
    if (text.compare(0, 3, "TDZ") == 0 && IsDigit(tag[3])) channels = tag[3] - '0';
    if (IsDigit(tag[0]) && IsDigit(tag[1]) &&
        (text.compare(2, 2, "CH") == 0 || text.compare(2, 2, "CN") == 0)) {
        channels = (tag[0] - '0') * 10u + (tag[1] - '0');
        if (channels < 10) channels = 0;
    }
    if (channels == 0 || channels > kMostChannels) return std::nullopt;
    return TModTag{channels, false};
}

bool LooksLikeSoundtracker(const std::uint8_t* head, std::size_t size, std::uint64_t fileLength) {
    const TFormLayout layout = LayoutOf(TModForm::k15Samples);
    if (size < layout.patternsAt || !IsPlainText(head, kTitleWidth)) return false;
    std::uint64_t sampleBytes = 0;
    for (unsigned i = 0; i < layout.samples; ++i) {
        const std::uint8_t* record = head + kSamplesAt + i * kRecordSize;
        const unsigned words = GetBE16(record + kLengthAt);
        const unsigned loopStartBytes = GetBE16(record + kLoopStartAt);
        if (!IsPlainText(record, kNameWidth) || record[kVolumeAt] > kFullVolume ||
            record[kFinetuneAt] > 15 || words > kLongestSampleWords ||
            GetBE16(record + kLoopLengthAt) > kLongestSampleWords || loopStartBytes > 2 * words)
            return false;
        sampleBytes += 2 * words;
    }
    const std::uint8_t songLength = head[layout.songLengthAt];
    const std::uint8_t* orders = head + layout.ordersAt;
    if (sampleBytes == 0 || songLength == 0 || songLength > 128 ||
        std::any_of(orders, orders + 128, [](std::uint8_t entry) { return entry > kLastPattern; }))
        return false;
    const std::uint64_t patternBytes = StoredPatterns(orders) * kRowsPerPattern * kBytesPerNote * 4;
    return layout.patternsAt + patternBytes <= fileLength;
}

std::uint32_t FinetuneRate(int finetune) {
    return kFinetuneRates[static_cast<unsigned>(finetune) & 15];
}

std::unique_ptr<TModule> ReadMOD(std::unique_ptr<TInputFile> file, const std::string& path,
                                 TModForm form) {
    const TFormLayout layout = LayoutOf(form);
    auto module = std::make_unique<TStoredModule>(std::move(file), path);
    TModuleListing& listing = module->Contents();
    const std::vector<std::uint8_t> head = module->ReadSpan(0, layout.patternsAt);
    listing.format = "MOD (15 samples)";
    TModTag tag;
    if (form == TModForm::k31Samples && head.size() >= kSize) {
        const std::optional<TModTag> known = ParseModTag(&head[kTagAt]);
        tag = known.value_or(TModTag{});
        const std::string name =
            known ? std::string(head.begin() + kTagAt, head.end()) : "31 samples";
        listing.format = "MOD (" + name + ", " + std::to_string(tag.channels) + " channels)";
    }
    listing.title = FieldText(head.data(), std::min(head.size(), kTitleWidth));
    if (head.size() < layout.patternsAt) {
        listing.damage.push_back("the header is cut: the file ends");
        return module;
    }

    // StarTrekker's order entries count 4-channel halves, two to a pattern.
    unsigned patterns = StoredPatterns(&head[layout.ordersAt]);
    if (tag.pairedPatterns) patterns = (patterns - 1) / 2 + 1;
    const std::uint64_t patternBytes =
        std::uint64_t{patterns} * kRowsPerPattern * kBytesPerNote * tag.channels;
    const std::uint64_t fileLength = module->FileLength();
    std::uint64_t dataAt = layout.patternsAt + patternBytes;
    if (dataAt > fileLength)
        listing.damage.push_back("the pattern area is cut: the file ends " +
                                 std::to_string(dataAt - fileLength) + " bytes before its end");

    for (unsigned i = 0; i < layout.samples; ++i) {
        const std::uint8_t* record = &head[kSamplesAt + i * kRecordSize];
        TModuleSample sample;
        sample.number = i + 1;
        TSampleDescription& description = sample.description;
        description.name = FieldText(record, kNameWidth);
        // The finetune is a signed nibble: 8 to 15 are -8 to -1.
        const int finetune = ((record[kFinetuneAt] & 15) ^ 8) - 8;
        description.rate = FinetuneRate(finetune);
        description.volume = std::min<std::uint8_t>(record[kVolumeAt], kFullVolume);
        const std::uint64_t declared = 2u * GetBE16(record + kLengthAt);
        sample.frames = std::min(declared, fileLength > dataAt ? fileLength - dataAt : 0);
        NoteMissingFrames(sample, declared);
        const std::uint32_t loopLength = 2u * GetBE16(record + kLoopLengthAt);
        if (loopLength > 2) {
            const std::uint32_t loopStart =
                GetBE16(record + kLoopStartAt) * (form == TModForm::k31Samples ? 2u : 1u);
            description.loop =
                LoopWithin(TSampleLoop{loopStart, loopStart + loopLength}, sample.frames);
        }
        module->Add(std::move(sample), TStoredData{dataAt, TStoredForm::Pcm(8, true)});
        dataAt += declared;
    }
    return module;
}
