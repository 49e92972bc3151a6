// The waveform strip under the window's buttons: the Source's sound drawn
// as the lowest and highest value of each pixel column, one lane per
// channel, with its loop (and a sustain loop) marked and its length and
// rate written beside it, and a cursor that follows the sound while it
// plays.
//
// The loop can be set here: dragging across the sound sets a new loop,
// dragging a marker moves its end of the loop, Shift+click places the
// nearer end where it is clicked. Each point goes to the nearest zero
// crossing unless Alt is held. What is set is an edit of this sample
// (Edits), which Play and Convert apply to it on its way.
//
// The summary of a large sample is counted in pieces on a thread of its
// own (TWaveformSummary), drawn as far as it has got meanwhile; a new
// sample stops the count of the old one first.
#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "sound/analysis/waveformsummary.h"
#include "sound/conversion/sampleedits.h"
#include "sound/formats/samplefile.h"
#include "sound/sample/sampleframes.h"

class TWaveStrip : public QWidget {
    Q_OBJECT

public:
    explicit TWaveStrip(QWidget* parent = nullptr);
    ~TWaveStrip() override;

    // Shows `sample` (loaded, valid, with a buffer); its loop is the one
    // the file holds until the user sets another.
    void ShowSample(std::unique_ptr<TSampleFile> sample);
    // Shows no sound, `text` in its place ("No such file").
    void ShowText(const QString& text);

    // The loop set here, as an edit of the sample shown; none when the user
    // has set nothing since it was shown.
    TSampleEdits Edits() const;
    // The loop as it stands: the file's, or the one set here.
    std::optional<TSampleLoop> Loop() const { return loop; }
    bool HasSample() const { return sample != nullptr; }
    std::uint64_t Frames() const;
    // What the strip writes beside the sound: length, rate, form and loop.
    QString Caption() const;

    // The frame that sounds now, or none when nothing plays.
    void ShowPlayingAt(std::optional<std::uint64_t> frame);
    std::optional<std::uint64_t> PlayingAt() const { return playing; }

    // The frame nearest to `frame` where the sound crosses zero, within a
    // few pixels' worth of frames; `frame` itself when there is none.
    std::uint64_t NearestZeroCrossing(std::uint64_t frame) const;

signals:
    // The user set a loop (at the end of a drag or a Shift+click).
    void LoopChanged(const std::optional<TSampleLoop>& loop);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class TDrag { kNone, kBegin, kEnd };

    void StopCounting();
    void StartCounting();
    QRect SoundArea() const;
    std::uint64_t FrameAt(int x) const;
    int XOf(std::uint64_t frame) const;
    // `frame` as the pointer puts it: snapped unless Alt is held.
    std::uint64_t Placed(int x) const;
    void SetLoopEnd(TDrag end, std::uint64_t frame);

    std::unique_ptr<TSampleFile> sample;
    std::unique_ptr<TSampleFrames> frames;  // for the zero crossings
    std::unique_ptr<TWaveformSummary> summary;
    std::thread counting;
    std::atomic<bool> stop{false};
    QTimer redraw;  // while the summary is counted

    QString text;
    std::optional<TSampleLoop> loop;
    std::optional<TSampleLoop> sustain;  // the file's, marked only
    bool edited = false;
    TDrag drag = TDrag::kNone;
    std::optional<std::uint64_t> playing;
};
