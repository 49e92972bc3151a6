/*
 * Turns the outcome of convert and play runs, of loop edits and of file drops into one-line texts.
 * Each function works from its arguments alone and keeps nothing between calls, so they can be
 * called in any order. A convert has two texts: ConvertStatusText counts the files, and
 * OptionsEffectText gives a tail that starts with a blank, or nothing, so that it can be appended
 * as it is. The tail learns what happened to a file only from the first words of its notes, so
 * those words must match the ones searched for here.
 */
#include "app/statustext.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cmath>

namespace {

QString Files(unsigned count) {
    return count == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(count);
}

// Seconds with two decimals below a minute, minutes and seconds above.
QString Duration(double seconds) {
    // The two decimals keep short sounds apart: 0.25 gives "0.25 s".
    if (seconds < 60) return QStringLiteral("%1 s").arg(seconds, 0, 'f', 2);
    // The fraction is cut before the split, so the seconds part stays within 0 to 59: 125.9
    // becomes 125, then "2 min 5 s".
    const auto whole = static_cast<unsigned long>(seconds);
    return QStringLiteral("%1 min %2 s").arg(whole / 60).arg(whole % 60);
}

// The notes of the files that carry one beginning with `start`.
std::vector<std::string> NotesStarting(const std::vector<std::vector<std::string>>& notes,
                                       const std::string& start) {
    std::vector<std::string> found;
    for (const std::vector<std::string>& file : notes)
        for (const std::string& note : file)
            if (note.rfind(start, 0) == 0) {
                found.push_back(note);
                // One match is enough: a file with two such notes still counts once, so the result
                // is never longer than `notes`.
                break;
            }
    return found;
}

// One file's note as it stands; for several, how many of them it concerns.
QString Told(const std::vector<std::string>& found, std::size_t files, const QString& several,
             const QString& none) {
    // Told separates three cases: no file has the note, the only file has it and its details can
    // be quoted, or some of several have it. With 2 notes found among 3 files the text is "2 of 3"
    // followed by `several`.
    if (found.empty()) return none;
    if (files == 1) return QString::fromStdString(found.front());
    return QStringLiteral("%1 of %2 %3").arg(found.size()).arg(files).arg(several);
}

}  // namespace

QString OptionsEffectText(const TConvertOptions& options,
                          const std::vector<std::vector<std::string>>& notes) {
    // No notes means that no file was converted, so there is no effect to tell even with options
    // set.
    if (!options.Any() || notes.empty()) return {};
    QStringList parts;
    // These two are reported from the option alone; the next two depend on the sound, so the notes
    // decide their wording.
    if (options.keepFormat) parts << QStringLiteral("16 bits and stereo kept");
    if (options.dither) parts << QStringLiteral("dithered");
    if (options.normalize)
        parts << Told(NotesStarting(notes, "normalised"), notes.size(),
                      QStringLiteral("normalised"), QStringLiteral("already at full scale"));
    if (options.fitST3)
        parts << Told(NotesStarting(notes, "resampled"), notes.size(),
                      QStringLiteral("resampled to fit ScreamTracker 3"),
                      notes.size() == 1 ? QStringLiteral("fits ScreamTracker 3 as it is")
                                        : QStringLiteral("all fit ScreamTracker 3 as they are"));
    // Any() tests the same four options as the lines above, so at least one part is present and
    // the parentheses are not empty. An option added to one place has to be added to the other.
    return QStringLiteral(" (") + parts.join(QStringLiteral("; ")) + u')';
}

QString ConvertStatusText(const TConvertRequest& request, const TConvertTotals& totals) {
    // This comes first because without a match the other totals are zero too, and equal types
    // would then give the wrong reason.
    if (totals.matched == 0) {
        const QString pattern = QFile::decodeName(request.sourcePattern.c_str());
        return pattern.isEmpty() ? QStringLiteral("No file matches an empty source name")
                                 : QStringLiteral("No file matches %1").arg(pattern);
    }
    // Of equal types only the files not in the written form convert.
    if (request.sourceType == request.destinationType && totals.converted == 0 &&
        totals.failed == 0)
        return QStringLiteral("Source and destination types are the same: nothing converted");
    // A run in which each file failed also ends here and reads "0 files converted, 2 failed".
    QString text = Files(totals.converted) + QStringLiteral(" converted");
    if (totals.failed != 0) text += QStringLiteral(", %1 failed").arg(totals.failed);
    return text;
}

QString PlayStatusText(const QString& file, const TPlayOutcome& outcome) {
    const QString name = QFileInfo(file).fileName();
    // The rate is made a string so that one arg() call can fill in name and rate together; a "%2"
    // inside a file name then stays plain text.
    const QString rate = QString::number(outcome.rate);
    QString text;
    switch (outcome.result) {
        case TPlayOutcome::kPlayed:
            text = QStringLiteral("%1: %2 Hz, %3").arg(name, rate, Duration(outcome.seconds));
            break;
        case TPlayOutcome::kStopped:
            text = QStringLiteral("Stopped %1 at %2 Hz").arg(name, rate);
            break;
        // Returns at once, so a failed play gets no pitch added.
        case TPlayOutcome::kFailed: return QStringLiteral("%1 was not played").arg(name);
    }
    // The cents are rounded and always carry a sign: 3.4 gives "+3" and -12.6 gives "-13". lround
    // returns a long, which is what "%+ld" expects.
    if (outcome.pitch)
        text += QStringLiteral(", %1 %2 cents")
                    .arg(QString::fromStdString(outcome.pitch->note))
                    .arg(QString::asprintf("%+ld", std::lround(outcome.pitch->cents)));
    return text;
}

QString PlayingStatusText(const QString& file, std::uint32_t rate, TPlayingKeys keys,
                          const QString& whyNoKeys) {
    const QString name = QFileInfo(file).fileName();
    const QString hz = QString::number(rate);
    switch (keys) {
        case TPlayingKeys::kOn:
            return QStringLiteral(
                       "Playing %1 at %2 Hz (Up/Down: a semitone, PgUp/PgDn: an octave, "
                       "Right/Left: a tenth, Space pauses, Esc stops)")
                .arg(name, hz);
        case TPlayingKeys::kPaused:
            return QStringLiteral("Paused %1 at %2 Hz (Space resumes, Esc stops)").arg(name, hz);
        // Only this case goes on to the text below, so `whyNoKeys` has no effect for the other
        // two.
        case TPlayingKeys::kOff: break;
    }
    QString text = QStringLiteral("Playing %1 at %2 Hz, Esc stops").arg(name, hz);
    if (!whyNoKeys.isEmpty()) text += QStringLiteral(" (no rate keys: %1)").arg(whyNoKeys);
    return text;
}

QString DropsLeftOutText(int count, const QString& field) {
    const QString files = count == 1 ? QStringLiteral("1 dropped file")
                                     : QStringLiteral("%1 dropped files").arg(count);
    return QStringLiteral("%1 left out: %2 takes one file or a pattern").arg(files, field);
}

QString UnusableRateText() {
    return QStringLiteral("Sample rate must be a whole number from 1 to 65535.");
}

QString LoopSetText(const QString& file, const std::optional<TSampleLoop>& loop) {
    const QString name = QFileInfo(file).fileName();
    if (!loop) return QStringLiteral("No loop set for %1: Play and Convert use none").arg(name);
    // The name goes in last, after both numbers, so that no later arg() can replace a percent
    // sequence inside it.
    return QStringLiteral("Loop %1 to %2 set for %3: Play and Convert use it")
        .arg(loop->begin)
        .arg(loop->end)
        .arg(name);
}
