// Ending the window program after an exception that no command caught (only
// exhausted memory can escape one). Qt's event loop cannot pass an exception
// on, and Qt is built without exception support: whatever escapes an event
// handler or a command is handed here before it could unwind through Qt.
#pragma once

#include <QString>
#include <exception>

// The exit status when an exception ended the program.
inline constexpr int kUncaughtExceptionStatus = 3;

// Once the current event is done, the failure is shown in a message box
// titled `title` and the event loop ends with kUncaughtExceptionStatus.
// Later failures add no second box. Without a running application the
// exception is thrown on: it is not ours to end.
void EndAfterException(std::exception_ptr failure, const QString& title);
