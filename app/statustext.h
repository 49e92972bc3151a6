// The texts of the main window's status line: what a Convert or Play run
// did, in a few words.
#pragma once

#include <QString>
#include <cstdint>

#include "commands/batch.h"
#include "commands/play.h"

// "3 files converted", "3 files converted, 1 failed", "No file matches
// PATTERN", or, for equal types, that nothing was converted.
QString ConvertStatusText(const TConvertRequest& request, const TConvertTotals& totals);

// The file's name, the rate and the length of what was played, "Stopped",
// or nothing after a failure (its box has said why).
QString PlayStatusText(const QString& file, const TPlayOutcome& outcome);

// While a sound plays: its file's name, its rate and how to stop it.
QString PlayingStatusText(const QString& file, std::uint32_t rate);

// A drop on `field` ("Source", "Destination") carried `count` more files
// than the one it took.
QString DropsLeftOutText(int count, const QString& field);

// The rate box holds no rate that a run could use.
QString UnusableRateText();
