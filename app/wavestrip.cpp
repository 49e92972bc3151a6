/*
 * Draws a sample's waveform with its loops and play position, and lets the mouse edit the loop.
 * ShowSample takes ownership of a sample and starts a thread that fills the summary, while a timer
 * repaints the columns finished so far. Mouse positions pass through Placed to become frames and
 * then through SetLoopEnd, which keeps the loop in order and marks it as edited; Edits hands the
 * result on. The thread works on the summary, so StopCounting has to run before the summary or the
 * sample is replaced or destroyed. The remaining state is used by the widget's own methods and not
 * by the thread.
 */
#include "app/wavestrip.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Frames counted between two looks at the stop flag.
constexpr std::uint64_t kPieceFrames = 1 << 20;
// How near a marker the pointer must be to take it, in pixels.
constexpr int kGrip = 4;
// How far a zero crossing is looked for, in pixels' worth of frames.
constexpr int kSnapPixels = 3;
// Lower limit of the search for short samples, where three pixels may stand for only a handful of
// frames.
constexpr std::uint64_t kLeastSnapFrames = 64;

QString FormOf(const TSampleDescription& description) {
    return QStringLiteral("%1-bit %2")
        .arg(description.bits)
        .arg(description.channels == 2 ? QStringLiteral("stereo") : QStringLiteral("mono"));
}

}  // namespace

TWaveStrip::TWaveStrip(QWidget* parent) : QWidget(parent) {
    // Qt does not clear the background for this widget, so paintEvent has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Move events are needed without a button held too, so that the cursor can change over a
    // marker.
    setMouseTracking(true);
    redraw.setInterval(30);
    connect(&redraw, &QTimer::timeout, this, [this] {
        // The repaint is requested before the test for the end, so the last columns are still
        // drawn after the timer stops.
        update();
        if (summary == nullptr || summary->Done()) redraw.stop();
    });
}

// A std::thread destroyed while joinable ends the program, and the thread still uses `stop` and
// the summary, so it is joined before the members go.
TWaveStrip::~TWaveStrip() { StopCounting(); }

void TWaveStrip::StopCounting() {
    // The flag goes down again only after the join; lowered earlier, the thread could miss it and
    // count on to the end. Without a running thread the call does no harm, so callers need not
    // check.
    stop.store(true);
    if (counting.joinable()) counting.join();
    stop.store(false);
    redraw.stop();
}

void TWaveStrip::StartCounting() {
    StopCounting();
    summary.reset();
    // Without a sample, or before the widget has any width, there is no summary, and paintEvent
    // stops after the caption.
    if (sample == nullptr || SoundArea().width() <= 0) return;
    // One column per pixel of the area, which is why a resize has to count anew.
    summary = std::make_unique<TWaveformSummary>(*sample->buffer, sample->description,
                                                 static_cast<std::size_t>(SoundArea().width()));
    // The thread gets the plain pointer and never reads the `summary` member, which belongs to the
    // widget's thread.
    TWaveformSummary* counted = summary.get();
    counting = std::thread([this, counted] {
        while (!stop.load(std::memory_order_relaxed) && counted->Advance(kPieceFrames)) {
        }
    });
    redraw.start();
}

void TWaveStrip::ShowSample(std::unique_ptr<TSampleFile> shown) {
    // The old count ends first, then the objects built on the old sample's buffer go, and only
    // then the sample itself is replaced.
    StopCounting();
    summary.reset();
    frames.reset();
    sample = std::move(shown);
    text.clear();
    edited = false;
    drag = TDrag::kNone;
    playing.reset();
    loop.reset();
    sustain.reset();
    if (sample != nullptr) {
        // Built before the loops are taken over, because both are fitted to its frame count.
        frames = std::make_unique<TSampleFrames>(*sample->buffer, sample->description);
        loop = LoopWithin(sample->description.loop, frames->Frames());
        sustain = LoopWithin(sample->description.sustainLoop, frames->Frames());
    }
    StartCounting();
    setToolTip(Caption());
    update();
}

void TWaveStrip::ShowText(const QString& shownText) {
    ShowSample(nullptr);
    // Set after ShowSample, which clears the text; the tooltip made there was still empty and is
    // set again.
    text = shownText;
    setToolTip(Caption());
    update();
}

TSampleEdits TWaveStrip::Edits() const {
    TSampleEdits edits;
    // An edit without a loop is passed on as well: a user who removed the file's loop gets an edit
    // that says so, unlike a sample that was left alone.
    if (edited) edits.ReplaceLoop(loop);
    return edits;
}

std::uint64_t TWaveStrip::Frames() const { return frames != nullptr ? frames->Frames() : 0; }

QString TWaveStrip::Caption() const {
    if (sample == nullptr) return text;
    const TSampleDescription& description = sample->description;
    QString caption = QStringLiteral("%1 frames, %2 Hz %3")
                          .arg(Frames())
                          .arg(description.rate)
                          .arg(FormOf(description));
    if (loop)
        caption += QStringLiteral(", %1 %2 to %3")
                       .arg(loop->kind == TLoopKind::kPingPong   ? QStringLiteral("ping-pong loop")
                            : loop->kind == TLoopKind::kBackward ? QStringLiteral("backward loop")
                                                                 : QStringLiteral("loop"))
                       .arg(loop->begin)
                       .arg(loop->end);
    if (edited) caption += QStringLiteral(" (set here)");
    if (sustain)
        caption += QStringLiteral(", sustain loop %1 to %2").arg(sustain->begin).arg(sustain->end);
    return caption;
}

void TWaveStrip::ShowPlayingAt(std::optional<std::uint64_t> frame) {
    // Calls that repeat the same position cost no repaint.
    if (frame == playing) return;
    playing = frame;
    update();
}

QRect TWaveStrip::SoundArea() const {
    // The caption's line is kept free above the sound, and one pixel on the other sides for the
    // frame.
    const int captionHeight = fontMetrics().height() + 2;
    return rect().adjusted(1, captionHeight, -1, -1);
}

std::uint64_t TWaveStrip::FrameAt(int x) const {
    const QRect area = SoundArea();
    // A pointer dragged outside the strip counts as being at its edge. The full width is allowed,
    // so the right edge gives Frames(), the end of the sample. With 10000 frames on 500 pixels,
    // 250 pixels in gives frame 5000.
    const int within = std::clamp(x - area.left(), 0, area.width());
    return Frames() * static_cast<std::uint64_t>(within) / static_cast<std::uint64_t>(area.width());
}

int TWaveStrip::XOf(std::uint64_t frame) const {
    const QRect area = SoundArea();
    if (Frames() == 0) return area.left();
    // The reverse of FrameAt, rounded down, so a frame turned into a pixel and back may come out
    // lower when a pixel holds several frames. The product is made in 64 bits before the division
    // to keep its precision. Frame Frames() lands one pixel right of the area, on the widget's
    // border.
    return area.left() +
           static_cast<int>(frame * static_cast<std::uint64_t>(area.width()) / Frames());
}

std::uint64_t TWaveStrip::NearestZeroCrossing(std::uint64_t frame) const {
    if (frames == nullptr || frames->Frames() < 2) return frame;
    // With 1000000 frames on 500 pixels a pixel holds 2000 frames and the reach is 6000; with
    // 10000 frames it holds 20, and the resulting 60 is raised to 64.
    const std::uint64_t perPixel = std::max<std::uint64_t>(
        1, frames->Frames() / static_cast<std::uint64_t>(std::max(1, SoundArea().width())));
    const std::uint64_t reach = std::max(kLeastSnapFrames, perPixel * kSnapPixels);
    // The window is cut at both ends of the sample. The subtraction is guarded because the values
    // are unsigned.
    const std::uint64_t from = frame > reach ? frame - reach : 0;
    const std::uint64_t to = std::min(frames->Frames(), frame + reach + 1);
    std::vector<float> mono(static_cast<std::size_t>(to - from));
    frames->ReadMono(from, mono.size(), mono.data());
    // A crossing at i lies between frames i - 1 and i (or on a zero at i);
    // the nearest to `frame` wins.
    std::optional<std::uint64_t> best;
    // Starts at 1 since each test needs the value before; the first value read serves only as that
    // neighbour.
    for (std::size_t i = 1; i < mono.size(); ++i) {
        // Zero counts as not negative, so a step from -0.2 to 0.3 crosses, and in silence each
        // frame tested counts as a crossing, which lets `frame` itself win.
        const bool crosses = mono[i] == 0 || (mono[i - 1] < 0) != (mono[i] < 0);
        if (!crosses) continue;
        const std::uint64_t at = from + i;
        const auto distance = [frame](std::uint64_t f) {
            return f > frame ? f - frame : frame - f;
        };
        // The strict comparison keeps the earlier of two crossings that are equally far away.
        if (!best || distance(at) < distance(*best)) best = at;
    }
    return best.value_or(frame);
}

// Alt is read from the keyboard as it is now: a window manager that moves
// windows with Alt and the mouse takes Alt held at the press for itself.
std::uint64_t TWaveStrip::Placed(int x) const {
    const std::uint64_t frame = FrameAt(x);
    if (QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier) return frame;
    return NearestZeroCrossing(frame);
}

// The loop keeps begin before end: an end dragged past the other swaps them.
void TWaveStrip::SetLoopEnd(TDrag end, std::uint64_t frame) {
    // Without a loop the change starts from the whole sample. A loop changed here becomes a
    // forward one, whatever kind the file held.
    TSampleLoop changed = loop.value_or(TSampleLoop{0, static_cast<std::uint32_t>(Frames())});
    changed.kind = TLoopKind::kForward;
    (end == TDrag::kBegin ? changed.begin : changed.end) = static_cast<std::uint32_t>(frame);
    if (changed.begin > changed.end) {
        std::swap(changed.begin, changed.end);
        // The dragged end changes its name with the swap, so the pointer keeps hold of it: in a
        // loop 1000 to 5000, the begin dragged to 6000 gives 5000 to 6000, and the drag goes on
        // with the end.
        drag = drag == TDrag::kBegin ? TDrag::kEnd : TDrag::kBegin;
    }
    // A loop without length is no loop, but it still counts as an edit.
    loop = changed.begin < changed.end ? std::optional<TSampleLoop>(changed) : std::nullopt;
    edited = true;
    setToolTip(Caption());
    update();
}

void TWaveStrip::mousePressEvent(QMouseEvent* event) {
    if (sample == nullptr || event->button() != Qt::LeftButton || Frames() == 0) return;
    const int x = event->position().toPoint().x();
    const std::uint64_t frame = Placed(x);
    if (event->modifiers() & Qt::ShiftModifier) {
        // The nearer end goes where the user clicked; without a loop the
        // click begins one that runs to the sample's end.
        if (!loop) {
            loop = TSampleLoop{0, static_cast<std::uint32_t>(Frames())};
            SetLoopEnd(TDrag::kBegin, frame);
        } else {
            // The distance is measured in pixels as the user sees it; a tie moves the begin.
            const bool nearerBegin = std::abs(x - XOf(loop->begin)) <= std::abs(x - XOf(loop->end));
            SetLoopEnd(nearerBegin ? TDrag::kBegin : TDrag::kEnd, frame);
        }
        // SetLoopEnd may have set `drag` when it swapped the ends. Cleared here, the moves that
        // follow do not pull the loop, and the release sends no second LoopChanged.
        drag = TDrag::kNone;
        emit LoopChanged(loop);
        return;
    }
    // The begin is tested first, so it is the one taken when both markers are within reach.
    if (loop && std::abs(x - XOf(loop->begin)) <= kGrip) {
        drag = TDrag::kBegin;
    } else if (loop && std::abs(x - XOf(loop->end)) <= kGrip) {
        drag = TDrag::kEnd;
    } else {
        // A new loop from here to where the pointer is let go.
        loop = TSampleLoop{static_cast<std::uint32_t>(frame), static_cast<std::uint32_t>(frame)};
        drag = TDrag::kEnd;
        edited = true;
        update();
    }
}

void TWaveStrip::mouseMoveEvent(QMouseEvent* event) {
    const int x = event->position().toPoint().x();
    if (drag == TDrag::kNone) {
        const bool onMarker = loop && (std::abs(x - XOf(loop->begin)) <= kGrip ||
                                       std::abs(x - XOf(loop->end)) <= kGrip);
        setCursor(onMarker ? Qt::SizeHorCursor : Qt::ArrowCursor);
        return;
    }
    // The loop follows the pointer on screen, but LoopChanged waits for the release, so listeners
    // hear once per drag.
    SetLoopEnd(drag, Placed(x));
}

void TWaveStrip::mouseReleaseEvent(QMouseEvent* event) {
    if (drag == TDrag::kNone || event->button() != Qt::LeftButton) return;
    // Placed once more, because the pointer or the Alt key may have changed since the last move.
    SetLoopEnd(drag, Placed(event->position().toPoint().x()));
    drag = TDrag::kNone;
    emit LoopChanged(loop);
}

void TWaveStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    StartCounting();
}

void TWaveStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& colours = palette();
    painter.fillRect(rect(), colours.base());
    painter.setPen(colours.color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setPen(colours.color(QPalette::Text));
    const QRect captionArea(4, 1, width() - 8, fontMetrics().height());
    // The caption is shortened to the width; the tooltip holds all of it.
    painter.drawText(captionArea, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(Caption(), Qt::ElideRight, captionArea.width()));
    if (sample == nullptr || summary == nullptr) return;

    const QRect area = SoundArea();
    // The shade is painted before the waveform and the markers after it, so the sound stays
    // readable and the markers stay visible.
    if (loop) {
        painter.fillRect(
            QRect(QPoint(XOf(loop->begin), area.top()), QPoint(XOf(loop->end), area.bottom())),
            QColor(120, 170, 255, 70));
    }
    const unsigned channels = summary->Channels();
    const int laneHeight = area.height() / static_cast<int>(channels);
    // Read once, so that each channel is drawn to the same column although the thread may add more
    // meanwhile.
    const std::size_t done = summary->ColumnsDone();
    for (unsigned channel = 0; channel < channels; ++channel) {
        const int top = area.top() + static_cast<int>(channel) * laneHeight;
        const double middle = top + laneHeight / 2.0;
        // One pixel is kept free so that neighbouring lanes do not touch. A lane 50 high has its
        // middle at 25 and a half of 24, so a value of 0.5 is drawn 12 pixels above the middle;
        // high values are subtracted because y grows downwards.
        const double half = laneHeight / 2.0 - 1;
        painter.setPen(colours.color(QPalette::Midlight));
        painter.drawLine(area.left(), static_cast<int>(middle), area.right(),
                         static_cast<int>(middle));
        painter.setPen(QColor(30, 90, 60));
        for (std::size_t column = 0; column < done; ++column) {
            const TColumnRange range = summary->At(column, channel);
            const int x = area.left() + static_cast<int>(column);
            painter.drawLine(x, static_cast<int>(std::lround(middle - range.high * half)), x,
                             static_cast<int>(std::lround(middle - range.low * half)));
        }
    }
    if (loop) {
        painter.setPen(QPen(QColor(20, 60, 200), 1));
        for (const std::uint32_t at : {loop->begin, loop->end}) {
            const int x = XOf(at);
            painter.drawLine(x, area.top(), x, area.bottom());
            painter.drawRect(x - 2, area.top(), 4, 4);
        }
    }
    // The sustain loop, which is the file's and not set here: dashed lines
    // under the area.
    if (sustain) {
        painter.setPen(QPen(QColor(160, 90, 0), 1, Qt::DashLine));
        for (const std::uint32_t at : {sustain->begin, sustain->end}) {
            const int x = XOf(at);
            painter.drawLine(x, area.top(), x, area.bottom());
        }
        painter.drawLine(XOf(sustain->begin), area.bottom() - 1, XOf(sustain->end),
                         area.bottom() - 1);
    }
    // Painted last so that neither the waveform nor a marker hides it.
    if (playing) {
        painter.setPen(QPen(QColor(200, 30, 30), 1));
        const int x = XOf(*playing);
        painter.drawLine(x, area.top(), x, area.bottom());
    }
}
