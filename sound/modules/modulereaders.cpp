#include "sound/modules/modulereaders.h"

#include <algorithm>

#include "platform/packedfile.h"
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

std::unique_ptr<TModule> OpenWithLibxmp(std::unique_ptr<TInputFile> file, const std::string& path) {
    return ReadXmpModule(*file, path);
}

constexpr TModuleReaderRow kReaders[] = {
    {"S3M", "S3M", IsS3M, ReadS3M},
    {"IT", "IT", IsIT, ReadIT},
    {"XM", "XM", IsXM, ReadXM},
    {"MOD", "MOD", IsTaggedMOD, OpenMOD31},
    {"MOD (15 samples)", "MOD", LooksLikeSoundtracker, OpenMOD15},
    {"libxmp", nullptr, Anything, OpenWithLibxmp},
};

// The first bytes of `file`; throws code 1 when they cannot be read.
std::size_t ReadHead(TInputFile& file, const std::string& path, std::uint8_t* head) {
    const std::size_t size = file.ReadAt(0, head, kModuleHeadBytes);
    if (size < kModuleHeadBytes && !file.Reason().empty())
        throw TXFile(kErrOpen, path, file.Reason());
    return size;
}

// How much of a packed file a quiet look at what it holds unpacks: every
// probe, ours and libxmp's, reads a module's start alone.
constexpr std::uint64_t kUnpackedLook = 1 << 20;

// What a module's reading unpacks of a packed file.
enum class TUnpacking {
    kWhole,  // all of it, at most as much as a sample can hold
    kStart,  // kUnpackedLook bytes, for a look at what it holds
};

// A module packed whole (gzip, xz, zip ..., as archives of modules keep them)
// is read from what it unpacks to, and its reader is chosen by that; libxmp
// is never given a packed file to unpack itself. Throws code 6 for a packer
// that is not unpacked here, a damaged packed file, or one that unpacks to
// more than a sample can hold.
std::unique_ptr<TInputFile> Unpacked(std::unique_ptr<TInputFile> file, const TPacker& packer,
                                     const std::string& path, std::uint8_t* head, std::size_t& size,
                                     TUnpacking unpacking) {
    const std::string packed = std::string("it is packed with ") + packer.name;
    if (!packer.unpacked)
        throw TXFile(kErrNotModule, path, packed + ", which is not unpacked here");
    auto unpacked = std::make_unique<TInputFile>();
    std::string reason;
    const bool whole = unpacking == TUnpacking::kWhole;
    switch (UnpackFile(*file, whole ? kMostSampleBytes : kUnpackedLook, *unpacked, reason,
                       whole ? TUnpackBound::kRefuseMore : TUnpackBound::kCutThere)) {
        case TUnpackOutcome::kUnpacked: break;
        case TUnpackOutcome::kTooLarge:
            throw TXFile(kErrNotModule, path,
                         packed + " and unpacks to more than the 2 GiB a sample can hold");
        case TUnpackOutcome::kFailed:
            throw TXFile(kErrNotModule, path, packed + " and cannot be unpacked: " + reason);
    }
    size = ReadHead(*unpacked, path, head);
    return unpacked;
}

// The file and its first bytes, unpacked where it is packed (`packed` says
// whether it was); throws code 1 when they cannot be read, code 6 as
// Unpacked does.
std::unique_ptr<TInputFile> OpenHead(const std::string& path, std::uint8_t* head, std::size_t& size,
                                     TUnpacking unpacking = TUnpacking::kWhole,
                                     bool* packed = nullptr) {
    auto file = std::make_unique<TInputFile>();
    if (!file->Open(path)) throw TXFile(kErrOpen, path, file->Reason());
    size = ReadHead(*file, path, head);
    const TPacker* packer = PackerOf(head, size);
    if (packed != nullptr) *packed = packer != nullptr;
    if (packer != nullptr) return Unpacked(std::move(file), *packer, path, head, size, unpacking);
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

namespace {

// The listing's damage into `outcome`: the module's own first, then each
// sample's in number order.
void AddDamage(const TModuleListing& listing, TSoundOutcome& outcome) {
    outcome.damage.insert(outcome.damage.end(), listing.damage.begin(), listing.damage.end());
    for (const TModuleSample& sample : listing.samples)
        outcome.damage.insert(outcome.damage.end(), sample.damage.begin(), sample.damage.end());
}

}  // namespace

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
    AddDamage(module->Listing(), outcome);
    return module;
}

bool IsModuleFile(const std::string& path) {
    try {
        std::uint8_t head[kModuleHeadBytes];
        std::size_t size = 0;
        bool packed = false;
        std::unique_ptr<TInputFile> file = OpenHead(path, head, size, TUnpacking::kStart, &packed);
        if (ChooseModuleReader(head, size, file->Length()).open != OpenWithLibxmp) return true;
        if (!XmpTakes(*file)) return false;
        // libxmp's tests of some headers pass text (a script that begins
        // "if" is a Composer 669's mark): its headers must load as well,
        // unless only the start of a packed file was unpacked for this look.
        if (packed && file->Length() >= kUnpackedLook) return true;
        ReadXmpModule(*file, path, true);
        return true;
    } catch (const TXFile&) {
        return false;
    }
}

std::optional<std::string> ModuleFormatByContent(const std::string& path) {
    std::uint8_t head[kModuleHeadBytes];
    std::size_t size = 0;
    try {
        std::unique_ptr<TInputFile> file = OpenHead(path, head, size, TUnpacking::kStart);
        // The sample files that could pass a module's looser checks.
        const auto at = [&](std::size_t offset, const char* tag) {
            return size >= offset + 4 && std::equal(tag, tag + 4, head + offset);
        };
        if (at(0, "RIFF") || at(0, "RIFX") || at(76, "SCRS") || at(76, "SCRI")) return std::nullopt;
        const TModuleReaderRow& reader = ChooseModuleReader(head, size, file->Length());
        if (reader.format != nullptr) return reader.format;
        return XmpModuleFormat(*file);
    } catch (const TXFile&) {
        return std::nullopt;
    }
}

std::optional<TModuleListing> ListModule(const std::string& path, TSoundOutcome& outcome) {
    const std::unique_ptr<TModule> module = OpenModule(path, outcome);
    if (!module) return std::nullopt;
    return module->Listing();
}

std::optional<TModuleListing> ListModuleHeaders(const std::string& path, TSoundOutcome& outcome) {
    const std::unique_ptr<TModule> module = OpenModuleHeaders(path, outcome);
    if (!module) return std::nullopt;
    return module->Listing();
}

std::unique_ptr<TModule> OpenModuleHeaders(const std::string& path, TSoundOutcome& outcome) {
    std::unique_ptr<TModule> module;
    try {
        std::uint8_t head[kModuleHeadBytes];
        std::size_t size = 0;
        std::unique_ptr<TInputFile> file = OpenHead(path, head, size);
        const TModuleReaderRow& reader = ChooseModuleReader(head, size, file->Length());
        // The open file is the unpacked module where the file was packed.
        module = reader.open != OpenWithLibxmp ? reader.open(std::move(file), path)
                                               : ReadXmpModule(*file, path, true);
    } catch (const TXFile& failure) {
        outcome.failure = failure;
        return nullptr;
    }
    AddDamage(module->Listing(), outcome);
    return module;
}
