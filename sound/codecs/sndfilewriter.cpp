/*
 * Encodes 16-bit samples with libsndfile into a temporary file and gives the finished stream back
 * by offset. The constructor makes the temporary file and opens the encoder on it, Write feeds it
 * frames, and Finish closes the encoder and measures the result. Size and Read are meant for the
 * time after Finish. The callbacks of TState carry the library's input and output to the temporary
 * file and note the system's reason for a failure, which Write and Finish prefer to libsndfile's
 * own text when they throw.
 */
#include "sound/codecs/sndfilewriter.h"

#include <cerrno>
#include <cstring>

#include "platform/fileio.h"
#include "sound/codecs/sndfileapi.h"
#include "sound/sample/errors.h"

// The scratch file libsndfile writes into, as its virtual I/O sees it.
struct TSndfileWriter::TState {
    std::FILE* spool = nullptr;
    std::string failure;  // the system's reason for a failed write or seek
    const TSndfileApi* api = nullptr;
    SNDFILE* handle = nullptr;
    // Stays 0 until Finish has measured the closed stream.
    std::uint64_t size = 0;

    static TState& Of(void* user) { return *static_cast<TState*>(user); }

    static sf_count_t Length(void* user) {
        TState& self = Of(user);
        // The length is found by going to the end, so the old position is put back afterwards:
        // libsndfile's next write must land where it left off.
        const long at = std::ftell(self.spool);
        std::fseek(self.spool, 0, SEEK_END);
        const long end = std::ftell(self.spool);
        std::fseek(self.spool, at, SEEK_SET);
        return end;
    }
    static sf_count_t Seek(sf_count_t offset, int whence, void* user) {
        TState& self = Of(user);
        // `whence` is passed straight on, as libsndfile uses the SEEK_ constants of the C library.
        if (std::fseek(self.spool, static_cast<long>(offset), whence) != 0) {
            self.failure = SystemReason(errno);
            return -1;
        }
        return std::ftell(self.spool);
    }
    static sf_count_t Read(void* to, sf_count_t count, void* user) {
        return static_cast<sf_count_t>(
            std::fread(to, 1, static_cast<std::size_t>(count), Of(user).spool));
    }
    static sf_count_t Write(const void* from, sf_count_t count, void* user) {
        TState& self = Of(user);
        const std::size_t written =
            std::fwrite(from, 1, static_cast<std::size_t>(count), self.spool);
        // Only noted here, since the caller is libsndfile. Write or Finish throws it once the
        // library call has returned.
        if (written != static_cast<std::size_t>(count)) self.failure = SystemReason(errno);
        return static_cast<sf_count_t>(written);
    }
    static sf_count_t Tell(void* user) { return std::ftell(Of(user).spool); }
};

namespace {

int TypeOf(TDecoderContainer container) {
    switch (container) {
        case TDecoderContainer::kWave: return SF_FORMAT_WAV;
        case TDecoderContainer::kAiff: return SF_FORMAT_AIFF;
        case TDecoderContainer::kFlac: return SF_FORMAT_FLAC;
        case TDecoderContainer::kOgg: return SF_FORMAT_OGG;
        case TDecoderContainer::kMpeg: return SF_FORMAT_MPEG;
    }
    return 0;
}

}  // namespace

TSndfileWriter::TSndfileWriter(TDecoderContainer container, unsigned bits, unsigned channels,
                               std::uint32_t rate, const std::string& name)
    : state(std::make_unique<TState>()), name(name) {
    std::string error;
    state->api = SndfileApi(error);
    if (state->api == nullptr)
        throw TXFile(kErrWrite, name, "libsndfile cannot be loaded: " + error);
    // The system removes a tmpfile by itself when it is closed, so the destructor's fclose is all
    // the tidying it needs.
    state->spool = std::tmpfile();
    if (state->spool == nullptr) throw TXFile(kErrWrite, name, SystemReason(errno));
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = static_cast<int>(channels);
    // Any width but 8 is encoded as 16 bits.
    info.format = TypeOf(container) | (bits == 8 ? SF_FORMAT_PCM_S8 : SF_FORMAT_PCM_16);
    SF_VIRTUAL_IO io{&TState::Length, &TState::Seek, &TState::Read, &TState::Write, &TState::Tell};
    state->handle = state->api->open(&io, SFM_WRITE, &info, state.get());
    if (state->handle == nullptr) throw TXFile(kErrWrite, name, state->api->strerror(nullptr));
}

TSndfileWriter::~TSndfileWriter() {
    // The handle goes first: closing it may still write the encoder's last data and its header
    // through the callbacks, which need the open temporary file.
    if (state->handle != nullptr) state->api->close(state->handle);
    if (state->spool != nullptr) std::fclose(state->spool);
}

void TSndfileWriter::Write(const std::int16_t* values, std::size_t frames) {
    static_assert(sizeof(short) == sizeof(std::int16_t));
    const sf_count_t done = state->api->writeShort(
        state->handle, reinterpret_cast<const short*>(values), static_cast<sf_count_t>(frames));
    // A short count is the sign of failure. The system's reason, such as a full disk, says more
    // than the library's message, so it is used when there is one.
    if (done != static_cast<sf_count_t>(frames))
        throw TXFile(
            kErrWrite, name,
            !state->failure.empty() ? state->failure : state->api->strerror(state->handle));
}

void TSndfileWriter::Finish() {
    const int closed = state->api->close(state->handle);
    // Cleared before anything can throw, so that the destructor does not close the handle again.
    state->handle = nullptr;
    // The failure text is looked at even when the close reports success, because the last writes
    // happen during the close and may fail only in the callback.
    if (closed != 0 || !state->failure.empty())
        throw TXFile(kErrWrite, name,
                     !state->failure.empty() ? state->failure : state->api->strerror(nullptr));
    // The flush brings out write errors that were still waiting in stdio's buffer, before the size
    // is taken as that of a whole stream.
    if (std::fflush(state->spool) != 0 || std::fseek(state->spool, 0, SEEK_END) != 0)
        throw TXFile(kErrWrite, name, SystemReason(errno));
    state->size = static_cast<std::uint64_t>(std::ftell(state->spool));
}

std::uint64_t TSndfileWriter::Size() const { return state->size; }

void TSndfileWriter::Read(std::uint64_t offset, void* to, std::size_t count) {
    // Reads the whole range or throws, so a range that goes past the end of the stream is an error
    // and not a short read.
    if (std::fseek(state->spool, static_cast<long>(offset), SEEK_SET) != 0 ||
        std::fread(to, 1, count, state->spool) != count)
        throw TXFile(kErrWrite, name, "the encoded sound could not be read back");
}
