#include "sound/modules/modulereaders.h"

#include <algorithm>

#include "sound/modules/it.h"
#include "sound/modules/mod.h"
#include "sound/modules/s3m.h"
#include "sound/modules/xm.h"
#include "sound/modules/xmpmodule.h"
#include "sound/sample/errors.h"

namespace {

bool IsS3M(const std::uint8_t* head, std::size_t size, std::uint64_t) {
    return HasS3MMarker(head, size);
}

bool IsIT(const std::uint8_t* head, std::size_t size, std::uint64_t) {
    return HasITMarker(head, size);
}

bool IsXM(const std::uint8_t* head, std::size_t size, std::uint64_t) {
    return HasXMMarker(head, size);
}

bool IsTaggedMOD(const std::uint8_t* head, std::size_t size, std::uint64_t) {
    return size >= mod_header::kSize && ParseModTag(head + mod_header::kTagAt).has_value();
}

bool Anything(const std::uint8_t*, std::size_t, std::uint64_t) { return true; }

std::unique_ptr<TModule> OpenMOD31(std::unique_ptr<TInputFile> file, const std::string& path) {
    return ReadMOD(std::move(file), path, TModForm::k31Samples);
}

std::unique_ptr<TModule> OpenMOD15(std::unique_ptr<TInputFile> file, const std::string& path) {
    return ReadMOD(std::move(file), path, TModForm::k15Samples);
}

// libxmp opens the file by its name itself.
std::unique_ptr<TModule> OpenWithLibxmp(std::unique_ptr<TInputFile> file, const std::string& path) {
    file.reset();
    return ReadXmpModule(path);
}

constexpr TModuleReaderRow kReaders[] = {
    {"S3M", "S3M", IsS3M, ReadS3M},
    {"IT", "IT", IsIT, ReadIT},
    {"XM", "XM", IsXM, ReadXM},
    {"MOD", "MOD", IsTaggedMOD, OpenMOD31},
    {"MOD (15 samples)", "MOD", LooksLikeSoundtracker, OpenMOD15},
    {"libxmp", nullptr, Anything, OpenWithLibxmp},
};

// The file and its first bytes; throws code 1 when they cannot be read.
std::unique_ptr<TInputFile> OpenHead(const std::string& path, std::uint8_t* head,
                                     std::size_t& size) {
    auto file = std::make_unique<TInputFile>();
    if (!file->Open(path)) throw TXFile(kErrOpen, path, file->Reason());
    size = file->Read(head, kModuleHeadBytes);
    if (size < kModuleHeadBytes && !file->Reason().empty())
        throw TXFile(kErrOpen, path, file->Reason());
    return file;
}

}  // namespace

std::span<const TModuleReaderRow> ModuleReaders() { return kReaders; }

const TModuleReaderRow& ChooseModuleReader(const std::uint8_t* head, std::size_t size,
                                           std::uint64_t fileLength) {
    for (const TModuleReaderRow& row : kReaders)
        if (row.probe(head, size, fileLength)) return row;
    return kReaders[std::size(kReaders) - 1];
}

std::unique_ptr<TModule> OpenModule(const std::string& path, TSoundOutcome& outcome) {
    std::unique_ptr<TModule> module;
    try {
        std::uint8_t head[kModuleHeadBytes];
        std::size_t size = 0;
        std::unique_ptr<TInputFile> file = OpenHead(path, head, size);
        const TModuleReaderRow& reader = ChooseModuleReader(head, size, file->Length());
        module = reader.open(std::move(file), path);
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
    try {
        std::uint8_t head[kModuleHeadBytes];
        std::size_t size = 0;
        std::unique_ptr<TInputFile> file = OpenHead(path, head, size);
        if (ChooseModuleReader(head, size, file->Length()).open != OpenWithLibxmp) return true;
    } catch (const TXFile&) {
        return false;
    }
    return XmpTakes(path);
}

std::optional<std::string> ModuleFormatByContent(const std::string& path) {
    std::uint8_t head[kModuleHeadBytes];
    std::size_t size = 0;
    try {
        std::unique_ptr<TInputFile> file = OpenHead(path, head, size);
        // The sample files that could pass a module's looser checks.
        const auto at = [&](std::size_t offset, const char* tag) {
            return size >= offset + 4 && std::equal(tag, tag + 4, head + offset);
        };
        if (at(0, "RIFF") || at(0, "RIFX") || at(76, "SCRS") || at(76, "SCRI")) return std::nullopt;
        const TModuleReaderRow& reader = ChooseModuleReader(head, size, file->Length());
        if (reader.format != nullptr) return reader.format;
    } catch (const TXFile&) {
        return std::nullopt;
    }
    return XmpModuleFormat(path);
}

std::optional<TModuleListing> ListModule(const std::string& path, TSoundOutcome& outcome) {
    const std::unique_ptr<TModule> module = OpenModule(path, outcome);
    if (!module) return std::nullopt;
    return module->Listing();
}
