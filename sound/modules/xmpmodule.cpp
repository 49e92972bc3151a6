#include "sound/modules/xmpmodule.h"

#include <xmp.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/fileio.h"
#include "platform/sharedlib.h"
#include "sound/codecs/storedsamples.h"
#include "sound/modules/storedmodule.h"
#include "sound/sample/errors.h"

namespace {

std::string librarySoname = "libxmp.so.4";

// libxmp 4.6 and later load stereo samples, interleaved, under this flag;
// the 4.5 header that Debian 12 builds against does not name it yet, and a
// 4.5 library loads only their first channel.
constexpr int kXmpSampleStereo = 1 << 7;
// Before 4.6, libxmp writes into a looped sample's frames after its loop
// end: copies of the loop's first frames for its interpolation, and for a
// ping-pong loop the loop again backwards. What follows a loop end is then
// not what the module holds, so it is left out (a tracker never plays past
// the end of a loop that repeats).
constexpr unsigned kVersionKeepingLoopTails = 0x040600;
constexpr std::uint32_t kMiddleCRate = 8363;

// The few entry points used, bound once from the library opened on demand.
struct TXmpApi {
    decltype(&xmp_create_context) createContext = nullptr;
    decltype(&xmp_free_context) freeContext = nullptr;
    decltype(&xmp_load_module_from_callbacks) loadModule = nullptr;
    decltype(&xmp_set_player) setPlayer = nullptr;
    decltype(&xmp_release_module) releaseModule = nullptr;
    decltype(&xmp_get_module_info) moduleInfo = nullptr;
    decltype(&xmp_syserrno) systemError = nullptr;
    decltype(&xmp_test_module_from_callbacks) testModule = nullptr;
    const unsigned int* version = nullptr;  // xmp_vercode: 0xMMmmpp
};

// Null when the library or one of its symbols is missing; `error` is then
// empty for a library that is not there at all, the loader's text otherwise.
const TXmpApi* XmpApi(std::string& error) {
    static TSharedLibrary library{librarySoname.c_str()};
    static TXmpApi api;
    static const bool loaded = library.Load();
    static const bool bound = loaded && library.Bind(api.createContext, "xmp_create_context") &&
                              library.Bind(api.freeContext, "xmp_free_context") &&
                              library.Bind(api.loadModule, "xmp_load_module_from_callbacks") &&
                              library.Bind(api.setPlayer, "xmp_set_player") &&
                              library.Bind(api.releaseModule, "xmp_release_module") &&
                              library.Bind(api.moduleInfo, "xmp_get_module_info") &&
                              library.Bind(api.systemError, "xmp_syserrno") &&
                              library.Bind(api.testModule, "xmp_test_module_from_callbacks") &&
                              library.Bind(api.version, "xmp_vercode");
    if (!bound) error = loaded ? library.Error() : std::string();
    return bound ? &api : nullptr;
}

// libxmp reads the file through these, from an open file: given a name, it
// would unpack a packed file itself, into a named temporary file without a
// bound, and hand RAR and MO3 files to programs of the system. Through them
// it unpacks nothing (OpenModule has unpacked what is packed).
// libxmp reads its headers a byte or a word at a time: the reads go
// through a window of the file read ahead, so that a module takes a few
// system calls rather than one for each field.
//
// A load ends with a digest of the whole file, which libxmp keeps for its
// player's quirks: after the format's loader is done, it reads the file
// again from its start in blocks of 16 KiB (as 4.5 and 4.6 do) and hashes
// them, which costs more than all the rest of a load. Nothing here uses the
// digest, so with `skipDigest` such a read is answered as the end of the
// file, and the digest is that of nothing. No loader reads a block of that
// size from the start of a longer file; should one ever, its load fails
// (the file seems to end at once) and ReadXmpModule loads the module again
// without the shortcut. (A loader that fails has no digest read: libxmp
// reads it only after a load that succeeded.)
struct TCallbackFile {
    static constexpr std::size_t kWindowBytes = 64 * 1024;
    static constexpr std::size_t kDigestBlock = 16 * 1024;

    TInputFile& file;
    bool skipDigest = false;
    bool skippedDigest = false;  // a read was answered so
    std::uint64_t position = 0;
    std::unique_ptr<std::uint8_t[]> window{};
    std::size_t windowBytes = 0;  // held in the window
    std::uint64_t windowAt = 0;   // the file offset of window[0]

    bool IsDigestRead(std::size_t size, std::size_t count) const {
        return skipDigest && position == 0 && size == 1 && count == kDigestBlock &&
               file.Length() > kDigestBlock;
    }

    std::size_t Read(std::uint8_t* to, std::size_t count) {
        // A large read goes straight to the file.
        if (count >= kWindowBytes) return file.ReadAt(position, to, count);
        if (position < windowAt || position + count > windowAt + windowBytes) {
            if (!window) window = std::make_unique_for_overwrite<std::uint8_t[]>(kWindowBytes);
            windowBytes = file.ReadAt(position, window.get(), kWindowBytes);
            windowAt = position;
        }
        const std::size_t inWindow =
            position - windowAt < windowBytes ? windowBytes - (position - windowAt) : 0;
        const std::size_t got = std::min(count, inWindow);
        std::memcpy(to, window.get() + (position - windowAt), got);
        return got;
    }
};

unsigned long ReadCallback(void* destination, unsigned long size, unsigned long count, void* priv) {
    auto& from = *static_cast<TCallbackFile*>(priv);
    if (size == 0 || count == 0) return 0;
    if (from.IsDigestRead(size, count)) {
        from.skippedDigest = true;
        return 0;
    }
    const std::size_t got = from.Read(static_cast<std::uint8_t*>(destination), size * count);
    from.position += got;
    return got / size;
}

int SeekCallback(void* priv, long offset, int whence) {
    auto& from = *static_cast<TCallbackFile*>(priv);
    const long long base = whence == SEEK_SET   ? 0
                           : whence == SEEK_CUR ? static_cast<long long>(from.position)
                                                : static_cast<long long>(from.file.Length());
    if (base + offset < 0) return -1;
    from.position = static_cast<std::uint64_t>(base + offset);
    return 0;
}

long TellCallback(void* priv) {
    return static_cast<long>(static_cast<TCallbackFile*>(priv)->position);
}

int CloseCallback(void*) { return 0; }

constexpr xmp_callbacks kCallbacks = {ReadCallback, SeekCallback, TellCallback, CloseCallback};

std::string LoadFailureReason(const TXmpApi& api, int result) {
    switch (-result) {
        case XMP_ERROR_FORMAT: return "libxmp does not know its format";
        case XMP_ERROR_LOAD: return "libxmp could not load it";
        case XMP_ERROR_DEPACK: return "libxmp could not unpack it";
        case XMP_ERROR_SYSTEM: return SystemReason(api.systemError());
        default: return "libxmp failed with error " + std::to_string(-result);
    }
}

// The first instrument that plays sample `index`, and the part of it that
// does; null when none does.
const xmp_subinstrument* FirstUse(const xmp_module& module, int index,
                                  const xmp_instrument*& instrument) {
    for (int i = 0; i < module.ins; ++i) {
        const xmp_instrument& candidate = module.xxi[i];
        for (int k = 0; k < candidate.nsm; ++k) {
            if (candidate.sub[k].sid != index) continue;
            instrument = &candidate;
            return &candidate.sub[k];
        }
    }
    return nullptr;
}

TLoopKind LoopKindOf(int flags) {
    if ((flags & XMP_SAMPLE_LOOP_BIDIR) != 0) return TLoopKind::kPingPong;
    if ((flags & XMP_SAMPLE_LOOP_REVERSE) != 0) return TLoopKind::kBackward;
    return TLoopKind::kForward;
}

std::string Numbered(unsigned number, const std::string& rest) {
    return "sample " + std::to_string(number) + rest;
}

class TXmpModule : public TModule {
public:
    TXmpModule(std::string path, const TXmpApi& api, xmp_context context, bool headersOnly)
        : TModule(std::move(path)), api(api), context(context), headersOnly(headersOnly) {}
    ~TXmpModule() override {
        api.releaseModule(context);
        api.freeContext(context);
    }

    void Describe();

private:
    TModuleSample Slot(const xmp_module& module, int index, int volumeBase) const;
    std::unique_ptr<TBigBuffer> LoadData(std::size_t index) override;

    const TXmpApi& api;
    xmp_context context;
    bool headersOnly;                        // loaded without the sample data
    std::vector<const xmp_sample*> sources;  // libxmp's sample of each slot
};

void TXmpModule::Describe() {
    xmp_module_info info{};
    api.moduleInfo(context, &info);
    const xmp_module& module = *info.mod;
    listing.format = FieldText(reinterpret_cast<const std::uint8_t*>(module.type), XMP_NAME_SIZE);
    listing.title = FieldText(reinterpret_cast<const std::uint8_t*>(module.name), XMP_NAME_SIZE);
    const int volumeBase = info.vol_base > 0 ? info.vol_base : kFullVolume;
    for (int i = 0; i < module.smp; ++i) {
        listing.samples.push_back(Slot(module, i, volumeBase));
        sources.push_back(&module.xxs[i]);
    }
}

TModuleSample TXmpModule::Slot(const xmp_module& module, int index, int volumeBase) const {
    const xmp_sample& source = module.xxs[index];
    TModuleSample sample;
    sample.number = static_cast<unsigned>(index) + 1;
    TSampleDescription& description = sample.description;
    description.name =
        FieldText(reinterpret_cast<const std::uint8_t*>(source.name), sizeof source.name);
    description.bits = (source.flg & XMP_SAMPLE_16BIT) != 0 ? 16 : 8;
    description.channels = (source.flg & kXmpSampleStereo) != 0 ? 2 : 1;

    // libxmp keeps no rate for a sample. Each instrument that plays it tunes
    // it by a transpose in semitones (xpo) and a finetune in 128ths of a
    // semitone (fin) from 8363 Hz at the tracker's middle C: for an XM they
    // are the sample's relative note and finetune as the file holds them, so
    // the rate is FastTracker 2's own; from an IT's C5 speed (and the C2
    // speed of the formats like it) libxmp derives them as
    // 1536 × log2(speed / 8363) cut to whole 128ths, so the rate comes back
    // within 0.8 cent of the speed. The volume is on libxmp's scale for the
    // format (vol_base, 64 for most).
    const xmp_instrument* instrument = nullptr;
    if (const xmp_subinstrument* use = FirstUse(module, index, instrument)) {
        description.rate = XmpRate(use->xpo, use->fin);
        const int volume = (use->vol * kFullVolume + volumeBase / 2) / volumeBase;
        description.volume = static_cast<std::uint8_t>(std::clamp(volume, 0, int{kFullVolume}));
        // Where the format names instruments alone (an IT without
        // instruments keeps its sample names there), the instrument that
        // holds just this sample lends it its name.
        if (description.name.empty() && instrument->nsm == 1)
            description.name = FieldText(reinterpret_cast<const std::uint8_t*>(instrument->name),
                                         sizeof instrument->name);
    } else {
        description.rate = kMiddleCRate;
        if (source.len > 0)
            sample.remarks.push_back(
                Numbered(sample.number,
                         " is played by no instrument, so libxmp gives it no rate and no "
                         "volume: 8363 Hz and full volume are assumed"));
    }

    if ((source.flg & XMP_SAMPLE_SYNTH) != 0) {
        sample.remarks.push_back(
            Numbered(sample.number, " is a synthesised instrument, which holds no samples"));
        return sample;
    }
    if (source.len <= 0) return sample;
    if (source.data == nullptr && !headersOnly) {
        sample.damage.push_back(Numbered(sample.number, " skipped: libxmp found no data for it"));
        return sample;
    }
    sample.frames = static_cast<std::uint64_t>(source.len);
    if ((source.flg & XMP_SAMPLE_LOOP) == 0) return sample;

    const TSampleLoop loop{static_cast<std::uint32_t>(std::max(source.lps, 0)),
                           static_cast<std::uint32_t>(std::max(source.lpe, 0)),
                           LoopKindOf(source.flg)};
    if (*api.version < kVersionKeepingLoopTails && sample.frames > loop.end && loop.end > 0) {
        sample.remarks.push_back(Numbered(
            sample.number, " loses the " + std::to_string(sample.frames - loop.end) +
                               " frames after its loop end: libxmp before 4.6 overwrites them"));
        sample.frames = loop.end;
    }
    description.loop = LoopWithin(loop, sample.frames);
    return sample;
}

// libxmp holds its samples signed, 16-bit ones in the host's order, and
// stereo ones interleaved.
std::unique_ptr<TBigBuffer> TXmpModule::LoadData(std::size_t index) {
    const TModuleSample& sample = listing.samples[index];
    if (headersOnly || sources[index]->data == nullptr)
        throw TXFile(kErrOpen, Path(), "its samples were not loaded");
    const TSampleDescription& description = sample.description;
    TStoredForm form = TStoredForm::Pcm(description.bits, true, description.channels);
    if constexpr (std::endian::native == std::endian::big) form.order = TByteOrder::kBig;
    TStoredReader reader(TStoredBytes(sources[index]->data, sample.DataBytes(), Path()), 0, form,
                         sample.frames);
    return ReadHeldSamples(reader, Path());
}

}  // namespace

std::uint32_t XmpRate(int transpose, int finetune) {
    const double semitones = transpose + finetune / 128.0;
    return static_cast<std::uint32_t>(std::lround(kMiddleCRate * std::exp2(semitones / 12.0)));
}

std::unique_ptr<TModule> ReadXmpModule(TInputFile& file, const std::string& path,
                                       bool headersOnly) {
    std::string error;
    const TXmpApi* api = XmpApi(error);
    if (api == nullptr) throw TXFile(kErrNoModuleLibrary, path, error);
    xmp_context context = api->createContext();
    if (context == nullptr) throw std::bad_alloc();
    // libxmp then reads the headers and passes over the sample data.
    if (headersOnly) api->setPlayer(context, XMP_PLAYER_SMPCTL, XMP_SMPCTL_SKIP);
    TCallbackFile from{file, true};
    int result = api->loadModule(context, &from, kCallbacks);
    if (result < 0 && from.skippedDigest) {
        TCallbackFile whole{file};
        result = api->loadModule(context, &whole, kCallbacks);
    }
    if (result < 0) {
        api->freeContext(context);
        throw TXFile(kErrNotModule, path, LoadFailureReason(*api, result));
    }
    auto module = std::make_unique<TXmpModule>(path, *api, context, headersOnly);
    module->Describe();
    return module;
}

std::unique_ptr<TModule> ReadXmpModule(const std::string& path, bool headersOnly) {
    TInputFile file;
    if (!file.Open(path)) throw TXFile(kErrOpen, path, file.Reason());
    return ReadXmpModule(file, path, headersOnly);
}

std::optional<std::string> XmpModuleFormat(TInputFile& file) {
    std::string error;
    const TXmpApi* api = XmpApi(error);
    if (api == nullptr) return std::nullopt;
    xmp_test_info info{};
    TCallbackFile from{file};
    if (api->testModule(&from, kCallbacks, &info) != 0) return std::nullopt;
    return std::string(info.type, strnlen(info.type, sizeof info.type));
}

bool XmpTakes(TInputFile& file) { return XmpModuleFormat(file).has_value(); }

unsigned XmpLibraryVersion() {
    std::string error;
    const TXmpApi* api = XmpApi(error);
    return api != nullptr ? *api->version : 0;
}

void UseXmpLibrary(const std::string& soname) { librarySoname = soname; }
