// Collects the message boxes a routine shows, for the core tests.
#pragma once

#include "platform/dialogs/Dialogs.h"

struct DialogCapture {
  DialogCapture() {
    vh::dialogs::clearRecorded();
    vh::dialogs::setResponder([](const vh::dialogs::Box&) { return true; });
  }
  ~DialogCapture() {
    vh::dialogs::setResponder({});
    vh::dialogs::clearRecorded();
  }
  QStringList texts() const { return vh::dialogs::recorded(); }
};
