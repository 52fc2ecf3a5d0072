// Message boxes and Yes/No questions that never hang an unattended run.
// Interactive with a display and an attended run; otherwise recorded, logged and answered by default.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace vh::dialogs {

enum class Icon { Information, Warning, Error, Question };

// Shows a message box (OK button), or records it when unattended.
void showMessage(const QString& text, Icon icon = Icon::Information);
// Asks a Yes/No question; unattended, answers defaultYes.
bool askYesNo(const QString& text, bool defaultYes = false);

enum class Mode { Auto, Interactive, Unattended };
// Auto: interactive only when a real display is present and the run is attended.
void setMode(Mode mode);
Mode mode();
bool isInteractive();
// Whether a person can see a window: widgets on a display, not on a platform without one
// (offscreen, minimal), and not without a widget application at all.
bool hasDisplay();

// Receives every text that is recorded instead of shown (the run's log hooks in here).
using LogSink = std::function<void(const QString& line)>;
void setLogSink(LogSink sink);

// Tests install a responder: it gets each box and returns the answer (true = Yes/OK).
struct Box {
  QString text;
  Icon icon;
  bool question;
};
using Responder = std::function<bool(const Box&)>;
void setResponder(Responder responder);  // empty function removes it

// Texts of the boxes recorded since the last clear (unattended or answered by a responder).
QStringList recorded();
void clearRecorded();

}  // namespace vh::dialogs
