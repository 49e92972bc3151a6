// The texts of the main window's status line: what a Convert or Play run
// did, in a few words.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/batch.h"
#include "commands/play.h"
#include "sound/sample/sampledescription.h"

// "3 files converted", "3 files converted, 1 failed", "No file matches
// PATTERN", or, for equal types, that nothing was converted.
QString ConvertStatusText(const TConvertRequest& request, const TConvertTotals& totals);

// The options of a Convert as the window's check boxes set them.
struct TConvertOptions {
    bool keepFormat = false;
    bool dither = false;
    bool normalize = false;
    bool fitST3 = false;

    bool Any() const { return keepFormat || dither || normalize || fitST3; }
};

// What the options did to the files converted, in parentheses to follow
// ConvertStatusText: " (dithered; normalised: level +6.0 dB, volume 32 gives
// it back)" for one file, counts for several ("2 of 3 normalised"). Empty
// without options or files. `notes` holds each converted file's notes.
QString OptionsEffectText(const TConvertOptions& options,
                          const std::vector<std::vector<std::string>>& notes);

// After Play: the file's name, the rate and the length of what was played
// to its end ("kick.sam: 22050 Hz, 0.25 s"), or the rate a stopped sound
// ended at ("Stopped kick.sam at 24750 Hz"), each followed by the note and
// cents heard at that rate when the sample has a clear pitch (", A4 +3
// cents"); after a failure that the file was not played (its box has said
// why).
QString PlayStatusText(const QString& file, const TPlayOutcome& outcome);

// What the keys can do to a sound that plays.
enum class TPlayingKeys {
    kOn,      // it plays, and the keys move its rate
    kPaused,  // Space paused it
    kOff,     // it plays at a fixed rate: Escape alone stops it
};

// While a sound plays: its file's name, the rate it plays at and what the
// keys do; for a sound without keys, why not (`whyNoKeys`, when given).
QString PlayingStatusText(const QString& file, std::uint32_t rate, TPlayingKeys keys,
                          const QString& whyNoKeys = {});

// A drop on `field` ("Source", "Destination") carried `count` more files
// than the one it took.
QString DropsLeftOutText(int count, const QString& field);

// A loop set on the waveform strip for `file`: "Loop 8000 to 21890 set for
// pad.smp: Play and Convert use it", or that it has none now.
QString LoopSetText(const QString& file, const std::optional<TSampleLoop>& loop);

// The rate box holds no rate that a run could use.
QString UnusableRateText();
