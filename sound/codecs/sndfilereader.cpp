/*
 * Decodes a sound through libsndfile, which sees the file only through the callbacks of TState: a
 * header held in memory, followed by a range of the file's own bytes. The constructor binds the
 * library, opens a handle and takes the sound's properties from what libsndfile reports. The Read
 * overloads then ask the library for frames, and it calls back for the bytes it needs. A failed
 * file read or seek is noted in the state during the callback and turned into TXFile once the
 * library has returned. Rewind replaces the handle with a new one on the same view.
 */
#include "sound/codecs/sndfilereader.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "sound/codecs/sndfileapi.h"
#include "sound/sample/errors.h"

namespace {

// The name of libsndfile's subtype of a file, for info.
std::string CodingName(int subtype) {
    // The sample width is no part of the name: 16-bit and 24-bit PCM both give "PCM".
    switch (subtype) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_PCM_16:
        case SF_FORMAT_PCM_24:
        case SF_FORMAT_PCM_32: return "PCM";
        case SF_FORMAT_FLOAT:
        case SF_FORMAT_DOUBLE: return "IEEE float";
        case SF_FORMAT_ULAW: return "µ-law";
        case SF_FORMAT_ALAW: return "A-law";
        case SF_FORMAT_IMA_ADPCM: return "IMA ADPCM";
        case SF_FORMAT_MS_ADPCM: return "MS ADPCM";
        case SF_FORMAT_GSM610: return "GSM 6.10";
        case SF_FORMAT_VORBIS: return "Vorbis";
        case SF_FORMAT_OPUS: return "Opus";
        case SF_FORMAT_MPEG_LAYER_I: return "MPEG layer I";
        case SF_FORMAT_MPEG_LAYER_II: return "MPEG layer II";
        case SF_FORMAT_MPEG_LAYER_III: return "MPEG layer III";
        default:
            return "libsndfile coding 0x" + [subtype] {
                char text[8];
                // The subtype comes masked with SF_FORMAT_SUBMASK, so it has at most four hex
                // digits, which fit in the eight bytes with their terminator.
                std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(subtype));
                return std::string(text);
            }();
    }
}

// True when libsndfile's type of a file is the kind the view was built as.
bool IsContainer(int type, TDecoderContainer container) {
    switch (container) {
        // libsndfile reports the extensible form as a type of its own, so a WAV view has to accept
        // both.
        case TDecoderContainer::kWave: return type == SF_FORMAT_WAV || type == SF_FORMAT_WAVEX;
        case TDecoderContainer::kAiff: return type == SF_FORMAT_AIFF;
        case TDecoderContainer::kFlac: return type == SF_FORMAT_FLAC;
        case TDecoderContainer::kOgg: return type == SF_FORMAT_OGG;
        case TDecoderContainer::kMpeg: return type == SF_FORMAT_MPEG;
    }
    return false;
}

}  // namespace

// libsndfile's view of the file: the built header, then the data bytes read
// from our TInputFile, with the position libsndfile moves; and the system's
// reason when a read or seek of ours failed.
struct TSndfileReader::TState {
    TState(TInputFile& file, TDecoderView view) : file(file), view(std::move(view)) {}
    TInputFile& file;
    TDecoderView view;
    // Counted from the start of the view, not of the file: the header's bytes come first, then the
    // data.
    std::uint64_t position = 0;
    // Where the file itself stands, so that reads in sequence need no seek.
    std::uint64_t filePosition = ~std::uint64_t{0};
    // Kept once set, so every CheckRead after a failed file read throws, even if libsndfile itself
    // reported only a short read.
    std::string failure;
    const TSndfileApi* api = nullptr;
    SNDFILE* handle = nullptr;

    // `user` is the `this` that Open hands to libsndfile, so the state must stay at one address
    // while the handle lives; the reader holds it by unique_ptr.
    static TState& Of(void* user) { return *static_cast<TState*>(user); }
    std::uint64_t Size() const { return view.header.size() + std::uint64_t{view.dataSize}; }

    static sf_count_t Length(void* user) { return static_cast<sf_count_t>(Of(user).Size()); }
    static sf_count_t Seek(sf_count_t offset, int whence, void* user) {
        TState& self = Of(user);
        sf_count_t target = offset;
        if (whence == SEEK_CUR) target += static_cast<sf_count_t>(self.position);
        if (whence == SEEK_END) target += static_cast<sf_count_t>(self.Size());
        // A target before the start is refused and leaves the position as it was. One past the end
        // is accepted, and Read then gives 0 bytes there.
        if (target < 0) return -1;
        self.position = static_cast<std::uint64_t>(target);
        return target;
    }
    static sf_count_t Read(void* destination, sf_count_t count, void* user) {
        TState& self = Of(user);
        // The test against the size also keeps the subtraction below from wrapping around.
        if (count <= 0 || self.position >= self.Size()) return 0;
        auto* out = static_cast<std::uint8_t*>(destination);
        std::uint64_t wanted =
            std::min(static_cast<std::uint64_t>(count), self.Size() - self.position);
        std::uint64_t done = 0;
        const std::uint64_t headerSize = self.view.header.size();
        // A read may straddle the header and the data. With a 44-byte header, a read of 100 bytes
        // at position 40 copies 4 from the header and asks the file for 96 from dataOffset on.
        if (self.position < headerSize) {
            done = std::min(wanted, headerSize - self.position);
            std::memcpy(out, self.view.header.data() + self.position, done);
        }
        if (done < wanted) {
            const std::uint64_t at = self.view.dataOffset + (self.position + done - headerSize);
            const std::size_t asked = static_cast<std::size_t>(wanted - done);
            // The first read has to seek, since filePosition starts at a value that stands for an
            // unknown place. After a failed seek it is set to that value again, so that the next
            // read does not rely on where the file was left.
            if (at != self.filePosition && !self.file.Seek(at)) {
                self.failure = self.file.Reason();
                self.filePosition = ~std::uint64_t{0};
            } else {
                const std::size_t got = self.file.Read(out + done, asked);
                self.filePosition = at + got;
                // Fewer bytes than the walk found means the file shrank or
                // a read failed: either way the load cannot be trusted.
                if (got < asked) self.failure = ShortReadReason(self.file);
                // Bytes that did arrive are still handed over and counted, so the position agrees
                // with what libsndfile received.
                done += got;
            }
        }
        self.position += done;
        return static_cast<sf_count_t>(done);
    }
    static sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
    static sf_count_t Tell(void* user) { return static_cast<sf_count_t>(Of(user).position); }

    // A handle on the view from its start; null when libsndfile refuses it.
    SNDFILE* Open(SF_INFO& info) {
        SF_VIRTUAL_IO io{&Length, &Seek, &Read, &Write, &Tell};
        // Only the view's position goes back to the start. filePosition stays, because the file
        // itself has not moved, and the next data read seeks if it must.
        position = 0;
        return api->open(&io, SFM_READ, &info, this);
    }
};

TSndfileReader::TSndfileReader(TInputFile& file, TDecoderView view, const std::string& name)
    : state(std::make_unique<TState>(file, std::move(view))), name(name) {
    std::string error;
    state->api = SndfileApi(error);
    if (state->api == nullptr)
        throw TXFile(kErrUnreadable, name, "libsndfile cannot be loaded: " + error);

    SF_INFO info{};
    state->handle = state->Open(info);
    if (state->handle == nullptr) {
        // A failed read of the file comes before libsndfile's own message, which would blame the
        // format for bytes it could not get.
        if (!state->failure.empty()) throw TXFile(kErrOpen, name, state->failure);
        // With no handle to ask, strerror takes null and describes the last failed open.
        throw TXFile(kErrUnreadable, name, state->api->strerror(nullptr));
    }
    const int type = info.format & SF_FORMAT_TYPEMASK;
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    if (!IsContainer(type, state->view.container) || info.channels <= 0 || info.samplerate <= 0) {
        // The handle is closed here because the destructor does not run for an object whose
        // constructor throws.
        state->api->close(state->handle);
        state->handle = nullptr;
        throw TXFile(kErrUnreadable, name);
    }
    // A count of zero or less is held as 0 frames, so that a negative one does not turn into a
    // huge unsigned number.
    frames = info.frames > 0 ? static_cast<std::uint64_t>(info.frames) : 0;
    channels = static_cast<unsigned>(info.channels);
    rate = static_cast<std::uint32_t>(info.samplerate);
    coding = CodingName(subtype);
    // The form tells the caller which Read overload loses nothing. A 24-bit FLAC has subtype
    // SF_FORMAT_PCM_24 and so gets kInt32, while ADPCM matches neither list and gets kInt16.
    if (subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE || subtype == SF_FORMAT_VORBIS ||
        subtype == SF_FORMAT_OPUS || subtype == SF_FORMAT_MPEG_LAYER_I ||
        subtype == SF_FORMAT_MPEG_LAYER_II || subtype == SF_FORMAT_MPEG_LAYER_III)
        form = TSampleForm::kDouble;
    else if (subtype == SF_FORMAT_PCM_24 || subtype == SF_FORMAT_PCM_32)
        form = TSampleForm::kInt32;
    else
        form = TSampleForm::kInt16;
}

TSndfileReader::~TSndfileReader() {
    // The handle is null here when a Rewind closed the old one and could not open another.
    if (state->handle != nullptr) state->api->close(state->handle);
}

// Called after each library read, before its count is used: libsndfile may take a failed file read
// for the plain end of the sound.
void TSndfileReader::CheckRead() {
    if (!state->failure.empty()) throw TXFile(kErrOpen, name, state->failure);
}

std::size_t TSndfileReader::Read(std::int16_t* samples, std::size_t count) {
    static_assert(sizeof(short) == sizeof(std::int16_t));
    // The readf functions count frames, not single values, so `samples` must have room for count ×
    // channels values.
    const sf_count_t got = state->api->readShort(state->handle, reinterpret_cast<short*>(samples),
                                                 static_cast<sf_count_t>(count));
    CheckRead();
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

std::size_t TSndfileReader::Read(std::int32_t* samples, std::size_t count) {
    static_assert(sizeof(int) == sizeof(std::int32_t));
    // libsndfile scales to the full width of an int: a 24-bit sample of 1 arrives as 256.
    const sf_count_t got = state->api->readInt(state->handle, reinterpret_cast<int*>(samples),
                                               static_cast<sf_count_t>(count));
    CheckRead();
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

std::size_t TSndfileReader::Read(double* samples, std::size_t count) {
    const sf_count_t got =
        state->api->readDouble(state->handle, samples, static_cast<sf_count_t>(count));
    CheckRead();
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

void TSndfileReader::Rewind() {
    // Opened again: a seek back to the first frame does not give every kind
    // the same frames again (MPEG's decoder carries state from frame to
    // frame, and its seek leaves some of it behind), and GSM 6.10 does not
    // seek at all.
    state->api->close(state->handle);
    SF_INFO info{};
    // The result replaces the closed handle even when it is null, so that the destructor does not
    // close the old one a second time.
    state->handle = state->Open(info);
    if (state->handle != nullptr) return;
    CheckRead();
    throw TXFile(kErrUnreadable, name, state->api->strerror(nullptr));
}
