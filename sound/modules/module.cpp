#include "sound/modules/module.h"

#include <algorithm>

#include "platform/fileio.h"
#include "sound/modules/mod.h"
#include "sound/modules/s3m.h"
#include "sound/modules/xmpmodule.h"
#include "sound/sample/errors.h"

bool TModuleListing::IsDamaged() const {
    return !damage.empty() || std::any_of(samples.begin(), samples.end(),
                                          [](const TModuleSample& s) { return !s.damage.empty(); });
}

std::unique_ptr<TBigBuffer> TModule::ReadData(std::size_t index, TSoundOutcome& outcome) {
    if (listing.samples.at(index).IsEmpty()) return nullptr;
    try {
        return LoadData(index);
    } catch (const TXFile& failure) {
        outcome.failure = failure;
        return nullptr;
    }
}

TModuleReader ChooseModuleReader(const std::uint8_t* head, std::size_t size,
                                 std::uint64_t fileLength) {
    if (HasS3MMarker(head, size)) return TModuleReader::kS3M;
    if (size >= mod_header::kSize && ParseModTag(head + mod_header::kTagAt))
        return TModuleReader::kMOD31;
    if (LooksLikeSoundtracker(head, size, fileLength)) return TModuleReader::kMOD15;
    return TModuleReader::kLibxmp;
}

std::optional<std::string> ModuleFormatByContent(const std::string& path) {
    TInputFile file;
    if (!file.Open(path)) return std::nullopt;
    std::uint8_t head[mod_header::kSize];
    const std::size_t size = file.Read(head, sizeof head);
    // The sample files that could pass a module's looser checks.
    const auto at = [&](std::size_t offset, const char* tag) {
        return size >= offset + 4 && std::equal(tag, tag + 4, head + offset);
    };
    if (at(0, "RIFF") || at(0, "RIFX") || at(76, "SCRS") || at(76, "SCRI")) return std::nullopt;
    switch (ChooseModuleReader(head, size, file.Length())) {
        case TModuleReader::kS3M: return "S3M";
        case TModuleReader::kMOD31:
        case TModuleReader::kMOD15: return "MOD";
        case TModuleReader::kLibxmp: break;
    }
    file.Close();
    return XmpModuleFormat(path);
}

namespace {

std::unique_ptr<TModule> ReadModule(const std::string& path) {
    auto file = std::make_unique<TInputFile>();
    if (!file->Open(path)) throw TXFile(kErrOpen, path, file->Reason());
    std::uint8_t head[mod_header::kSize];
    const std::size_t size = file->Read(head, sizeof head);
    if (size < sizeof head && !file->Reason().empty()) throw TXFile(kErrOpen, path, file->Reason());
    switch (ChooseModuleReader(head, size, file->Length())) {
        case TModuleReader::kS3M: return ReadS3M(std::move(file), path);
        case TModuleReader::kMOD31: return ReadMOD(std::move(file), path, TModForm::k31Samples);
        case TModuleReader::kMOD15: return ReadMOD(std::move(file), path, TModForm::k15Samples);
        case TModuleReader::kLibxmp: break;
    }
    file.reset();
    return ReadXmpModule(path);
}

}  // namespace

std::unique_ptr<TModule> OpenModule(const std::string& path, TSoundOutcome& outcome) {
    std::unique_ptr<TModule> module;
    try {
        module = ReadModule(path);
    } catch (const TXFile& failure) {
        outcome.failure = failure;
        return nullptr;
    }
    const TModuleListing& listing = module->Listing();
    outcome.damage.insert(outcome.damage.end(), listing.damage.begin(), listing.damage.end());
    for (const TModuleSample& sample : listing.samples)
        outcome.damage.insert(outcome.damage.end(), sample.damage.begin(), sample.damage.end());
    return module;
}

bool IsModuleFile(const std::string& path) {
    TInputFile file;
    if (!file.Open(path)) return false;
    std::uint8_t head[mod_header::kSize];
    const std::size_t size = file.Read(head, sizeof head);
    if (ChooseModuleReader(head, size, file.Length()) != TModuleReader::kLibxmp) return true;
    file.Close();
    return XmpTakes(path);
}

std::optional<TModuleListing> ListModule(const std::string& path, TSoundOutcome& outcome) {
    const std::unique_ptr<TModule> module = OpenModule(path, outcome);
    if (!module) return std::nullopt;
    return module->Listing();
}
