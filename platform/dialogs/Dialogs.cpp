// Message boxes and Yes/No questions: shown when someone can answer them, otherwise
// recorded, logged and answered by default so that an unattended run never waits.
#include "platform/dialogs/Dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include <cstdio>

namespace vh::dialogs {

namespace {

struct State {
  Mode mode = Mode::Auto;
  LogSink sink;
  Responder responder;
  QStringList recorded;
};

State& state() {
  static State s;
  return s;
}

// A widget box needs a QApplication and may only be opened from its thread.
bool canShowWidgets() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  return app && QThread::currentThread() == app->thread();
}

bool autoInteractive() { return qEnvironmentVariableIsEmpty("VH_UNATTENDED") && hasDisplay(); }

void logLine(const QString& line) {
  if (state().sink) state().sink(line);
  std::fprintf(stderr, "%s\n", line.toUtf8().constData());
  std::fflush(stderr);
}

QMessageBox::Icon boxIcon(Icon icon) {
  switch (icon) {
    case Icon::Information: return QMessageBox::Information;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Error: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

// Returns the user's answer from a modal box; messages always answer true.
bool runBox(const QString& text, Icon icon, bool question, bool defaultYes) {
  QMessageBox box(boxIcon(icon), QGuiApplication::applicationDisplayName(), text,
                  question ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok);
  // Error texts may carry '<' from SQL or file names; never read them as markup.
  box.setTextFormat(Qt::PlainText);
  if (question) box.setDefaultButton(defaultYes ? QMessageBox::Yes : QMessageBox::No);
  const int answer = box.exec();
  return !question || answer == QMessageBox::Yes;
}

bool present(const QString& text, Icon icon, bool question, bool defaultYes) {
  State& s = state();
  if (s.responder) {
    s.recorded << text;
    return s.responder(Box{text, icon, question});
  }
  if (isInteractive() && canShowWidgets()) return runBox(text, icon, question, defaultYes);
  s.recorded << text;
  if (question)
    logLine(QStringLiteral("QUESTION: %1 -> %2").arg(text, defaultYes ? QStringLiteral("Yes") : QStringLiteral("No")));
  else
    logLine(QStringLiteral("MESSAGE: %1").arg(text));
  return question ? defaultYes : true;
}

}  // namespace

void showMessage(const QString& text, Icon icon) { present(text, icon, false, true); }

bool askYesNo(const QString& text, bool defaultYes) { return present(text, Icon::Question, true, defaultYes); }

void setMode(Mode m) { state().mode = m; }

Mode mode() { return state().mode; }

bool hasDisplay() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  const QString platform = QGuiApplication::platformName();
  return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

bool isInteractive() {
  switch (state().mode) {
    case Mode::Interactive: return canShowWidgets();
    case Mode::Unattended: return false;
    case Mode::Auto: return canShowWidgets() && autoInteractive();
  }
  return false;
}

void setLogSink(LogSink sink) { state().sink = std::move(sink); }

void setResponder(Responder responder) { state().responder = std::move(responder); }

QStringList recorded() { return state().recorded; }

void clearRecorded() { state().recorded.clear(); }

}  // namespace vh::dialogs
