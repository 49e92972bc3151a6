#include "app/statustext.h"

#include <QFile>
#include <QFileInfo>

namespace {

QString Files(unsigned count) {
    return count == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(count);
}

// Seconds with two decimals below a minute, minutes and seconds above.
QString Duration(double seconds) {
    if (seconds < 60) return QStringLiteral("%1 s").arg(seconds, 0, 'f', 2);
    const auto whole = static_cast<unsigned long>(seconds);
    return QStringLiteral("%1 min %2 s").arg(whole / 60).arg(whole % 60);
}

}  // namespace

QString ConvertStatusText(const TConvertRequest& request, const TConvertTotals& totals) {
    if (totals.matched == 0) {
        const QString pattern = QFile::decodeName(request.sourcePattern.c_str());
        return pattern.isEmpty() ? QStringLiteral("No file matches an empty source name")
                                 : QStringLiteral("No file matches %1").arg(pattern);
    }
    if (request.sourceType == request.destinationType)
        return QStringLiteral("Source and destination types are the same: nothing converted");
    QString text = Files(totals.converted) + QStringLiteral(" converted");
    if (totals.failed != 0) text += QStringLiteral(", %1 failed").arg(totals.failed);
    return text;
}

QString PlayStatusText(const QString& file, const TPlayOutcome& outcome) {
    switch (outcome.result) {
        case TPlayOutcome::kPlayed:
            return QStringLiteral("%1: %2 Hz, %3")
                .arg(QFileInfo(file).fileName(), QString::number(outcome.rate),
                     Duration(outcome.seconds));
        case TPlayOutcome::kStopped: return QStringLiteral("Stopped");
        case TPlayOutcome::kFailed: break;
    }
    return {};
}

QString PlayingStatusText(const QString& file, std::uint32_t rate) {
    return QStringLiteral("Playing %1 at %2 Hz, Esc stops")
        .arg(QFileInfo(file).fileName(), QString::number(rate));
}

QString DropsLeftOutText(int count, const QString& field) {
    const QString files = count == 1 ? QStringLiteral("1 dropped file")
                                     : QStringLiteral("%1 dropped files").arg(count);
    return QStringLiteral("%1 left out: %2 takes one file or a pattern").arg(files, field);
}

QString UnusableRateText() {
    return QStringLiteral("Sample rate must be a whole number from 1 to 65535.");
}
