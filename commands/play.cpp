#include "play.h"

#include "sound/formats/sampleload.h"
#include "sound/modules/modulereaders.h"
#include "sound/playback/liverate.h"
#include "sound/playback/waveout.h"
#include "sound/resampling/samplerate.h"
#include "sound/sample/errors.h"

namespace {

TPlayOutcome::Result ResultOf(TPlayEnd end) {
    switch (end) {
        case TPlayEnd::kPlayed: return TPlayOutcome::kPlayed;
        case TPlayEnd::kStopped: return TPlayOutcome::kStopped;
        default: return TPlayOutcome::kFailed;
    }
}

// A sample of a rate above what a rate box holds (a WAV of 96000 Hz) would
// play at 65535 Hz, out of tune: it plays at its own rate, without keys; so
// does one without a rate, which the device then refuses as before.
bool BeyondTheKeys(std::uint32_t rate) { return rate == 0 || rate > TLiveRatePlayer::kHighestRate; }

// Null for a play at the file's own rate, and when the player cannot be made
// (no libsamplerate, a rate beyond the keys): that play then goes at the
// file's own rate. Nothing to play needs no player.
std::unique_ptr<TLiveRatePlayer> LivePlayer(TSampleFile& source, TPlayMode mode) {
    if (mode == TPlayMode::kOnce || source.buffer == nullptr ||
        source.buffer->SegmentCount() == 0 || BeyondTheKeys(source.description.rate))
        return nullptr;
    const auto repeat = mode == TPlayMode::kLiveLoop ? TLiveRatePlayer::TRepeat::kLoop
                                                     : TLiveRatePlayer::TRepeat::kOnce;
    std::string reason;
    return TLiveRatePlayer::Open(*source.buffer, source.description, kLivePlayRate, repeat, reason);
}

// The pitch scales with the rate: found once at the file's rate, named at
// the rate the sound ended at.
std::optional<TPitch> PitchAt(TSampleFile& source, std::uint32_t rate) {
    if (source.buffer == nullptr || source.description.rate == 0 || rate == 0) return std::nullopt;
    const std::optional<TPitch> own = FindPitch(*source.buffer, source.description);
    if (!own) return std::nullopt;
    return NamePitch(own->hz * rate / source.description.rate, rate);
}

// Plays a loaded sample, edited first.
TPlayOutcome PlayLoaded(TSampleFile& source, TPlayWait* wait, TPlayMode mode,
                        const TSampleEdits& edits) {
    if (edits.Any() && source.buffer != nullptr) {
        TEditResult edit = EditSample(*source.buffer, source.description, edits, source.name);
        if (!edit.ok) {
            ReportError(TXFile(kErrOpen, source.name, edit.reason));
            return {};
        }
        if (edit.data) {
            // Played at random: the edited sample is made whole here, where
            // a failure on the way can still be told.
            try {
                edit.data->Materialize();
            } catch (const TXFile& failure) {
                ReportError(failure);
                return {};
            }
            ReleaseBuffer(source.buffer);
            source.buffer = edit.data.release();
        }
    }
    TPlayOutcome outcome;
    outcome.seconds = source.Seconds();
    TSleepWait sleep;
    TPlayWait& waiting = wait != nullptr ? *wait : sleep;
    if (const std::unique_ptr<TLiveRatePlayer> player = LivePlayer(source, mode)) {
        TWaveOut device(TPCMWaveFormat::Pcm16(kLivePlayRate, player->Channels()));
        outcome.result = ResultOf(device.PlayLive(*player, outcome.seconds, &waiting));
        outcome.rate = player->Rate();
    } else {
        outcome.result = ResultOf(source.Play(waiting));
        outcome.rate = source.description.rate;
    }
    if (outcome.result != TPlayOutcome::kFailed) outcome.pitch = PitchAt(source, outcome.rate);
    return outcome;
}

}  // namespace

// A failed load is reported and plays nothing.
TPlayOutcome PlaySourceFile(const std::string& path, std::uint8_t type, std::uint16_t rate,
                            TPlayWait* wait, TPlayMode mode, const TSampleEdits& edits,
                            bool unsignedRaw, const TQuestionReporter& ask) {
    TLoadPurpose purpose = TLoadPurpose::Playback(rate);
    purpose.unsignedRaw = unsignedRaw;
    purpose.ask = ask ? ask : TQuestionReporter(AskQuestion);
    const std::unique_ptr<TSampleFile> source = LoadSample(path, type, purpose);
    if (!source) return {};  // no type selected
    if (!source->valid) {
        ReportOutcome(source->outcome);
        return {};
    }
    return PlayLoaded(*source, wait, mode, edits);
}

// The device takes 8- and 16-bit data of one or two channels, as modules
// store their samples; the module's failures are reported.
TPlayOutcome PlayModuleSample(const std::string& path, std::size_t slot, TPlayWait* wait,
                              TPlayMode mode, const TSampleEdits& edits) {
    TSoundOutcome opened;
    const std::unique_ptr<TModule> module = OpenModule(path, opened);
    ReportOutcome(opened);
    if (!module || slot >= module->Listing().samples.size()) return {};
    TSoundOutcome read;
    std::unique_ptr<TBigBuffer> data = module->ReadData(slot, read);
    if (!data) {
        ReportOutcome(read);
        return {};
    }
    const std::unique_ptr<TSampleFile> sample = NewSampleFile(kTypeWav);
    sample->SetName(path);
    sample->SetData(data.release(), module->Listing().samples[slot].description);
    return PlayLoaded(*sample, wait, mode, edits);
}

std::string WhyNoKeys(const TSoundInProgress& sound) {
    if (sound.Live() != nullptr) return {};
    if (sound.Rate() > TLiveRatePlayer::kHighestRate)
        return "the keys reach no rate above 65535 Hz";
    const std::string missing = ResamplerUnavailable();
    return missing.empty() ? "the keys are off" : missing;
}

TRateKeys::TRateKeys(TSoundInProgress& sound)
    : sound(sound),
      player(sound.Live()),
      steps(sound.Rate(), player != nullptr ? player->LowestRate() : 1,
            player != nullptr ? player->HighestRate() : 65535) {}

void TRateKeys::Press(TPlayKey key) {
    if (player == nullptr) return;
    const auto step = [this](double semitones) { player->SetRate(steps.Step(semitones)); };
    switch (key) {
        case TPlayKey::kUp: step(TRateSteps::kSemitone); break;
        case TPlayKey::kDown: step(-TRateSteps::kSemitone); break;
        case TPlayKey::kPageUp: step(TRateSteps::kOctave); break;
        case TPlayKey::kPageDown: step(-TRateSteps::kOctave); break;
        case TPlayKey::kRight: step(TRateSteps::kTenth); break;
        case TPlayKey::kLeft: step(-TRateSteps::kTenth); break;
        case TPlayKey::kSpace: player->SetPaused(!player->Paused()); break;
    }
}

std::uint32_t TRateKeys::Rate() const { return player != nullptr ? steps.Whole() : sound.Rate(); }

bool TRateKeys::Paused() const { return player != nullptr && player->Paused(); }
