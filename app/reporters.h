// The built-in reporters of the window program: failures in a message box,
// the "no header" question in the four-way dialog. Both are owned by the
// owner window that InstallReporters was given (a QWidget*, or none).
//
// The sound library's core knows nothing of Qt; the window program calls
// RegisterWindowReporters() once at start, after which an empty reporter in
// InstallReporters stands for these.
#pragma once

#include <cstdint>
#include <string>

#include "sound/sample/errors.h"

// Shows the message for codes 1, 2, 4, 5 and 201 (caption, text, OK button,
// warning icon), with the system's reason for a file failure as a second
// line under the text; any other code shows nothing. During a run over many
// files only the first is shown at once (failureboxes.h).
void DefaultErrorReporter(const TXSound& failure);

// For code 101, asks in a TYesNoAlwNevDlg and returns its answer (106, 103,
// 105, 104, or 2 when it was closed without a button). Any other code is not
// a question: nothing is shown and the answer is No.
std::uint16_t DefaultQuestionReporter(const TXSound& question);

// Shows a playback block failure: the caption, the text, an OK button and
// no icon, over the window that has the keyboard focus.
void ShowBlockFailure(const std::string& caption, const std::string& text);

// Makes the two reporters above the built-in ones and ShowBlockFailure
// playback's block failure reporter.
void RegisterWindowReporters();
