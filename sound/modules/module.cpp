#include "sound/modules/module.h"

#include <algorithm>

#include "platform/fileio.h"
#include "sound/modules/it.h"
#include "sound/modules/mod.h"
#include "sound/modules/s3m.h"
#include "sound/modules/xm.h"
#include "sound/modules/xmpmodule.h"
#include "sound/sample/errors.h"

bool TModuleListing::IsDamaged() const {
    return !damage.empty() || std::any_of(samples.begin(), samples.end(),
                                          [](const TModuleSample& s) { return !s.damage.empty(); });
}

std::unique_ptr<TBigBuffer> TModule::ReadData(std::size_t index) {
    if (listing.samples.at(index).IsEmpty()) return nullptr;
    try {
        return LoadData(index);
    } catch (const TXFile& failure) {
        ReportError(failure);
        return nullptr;
    }
}

TModuleReader ChooseModuleReader(const std::uint8_t* head, std::size_t size,
                                 std::uint64_t fileLength) {
    if (HasS3MMarker(head, size)) return TModuleReader::kS3M;
    if (HasITMarker(head, size)) return TModuleReader::kIT;
    if (HasXMMarker(head, size)) return TModuleReader::kXM;
    if (size >= mod_header::kSize && ParseModTag(head + mod_header::kTagAt))
        return TModuleReader::kMOD31;
    if (LooksLikeSoundtracker(head, size, fileLength)) return TModuleReader::kMOD15;
    return TModuleReader::kLibxmp;
}

std::unique_ptr<TModule> OpenModule(const std::string& path) {
    try {
        auto file = std::make_unique<TInputFile>();
        if (!file->Open(path)) throw TXFile(kErrOpen, path, file->Reason());
        std::uint8_t head[mod_header::kSize];
        const std::size_t size = file->Read(head, sizeof head);
        if (size < sizeof head && !file->Reason().empty())
            throw TXFile(kErrOpen, path, file->Reason());
        switch (ChooseModuleReader(head, size, file->Length())) {
            case TModuleReader::kS3M: return ReadS3M(std::move(file), path);
            case TModuleReader::kIT: return ReadIT(std::move(file), path);
            case TModuleReader::kXM: return ReadXM(std::move(file), path);
            case TModuleReader::kMOD31: return ReadMOD(std::move(file), path, TModForm::k31Samples);
            case TModuleReader::kMOD15: return ReadMOD(std::move(file), path, TModForm::k15Samples);
            case TModuleReader::kLibxmp: break;
        }
        file.reset();
        return ReadXmpModule(path);
    } catch (const TXFile& failure) {
        ReportError(failure);
        return nullptr;
    }
}

std::optional<TModuleListing> ListModule(const std::string& path) {
    const std::unique_ptr<TModule> module = OpenModule(path);
    if (!module) return std::nullopt;
    return module->Listing();
}
