// Exceptions raised by the shared routines: conversion failures (dates, numbers,
// hexadecimal text) and failures to start or finish an external program.
#pragma once

#include <QString>
#include <stdexcept>

namespace vh {

class CoreError : public std::runtime_error {
 public:
  explicit CoreError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
  const QString& message() const { return message_; }

 private:
  QString message_;
};

// A text that is not a valid number, date or hexadecimal value.
class ConvertError : public CoreError {
 public:
  using CoreError::CoreError;
};

// An external program that could not be started or did not end in time.
class ProcessError : public CoreError {
 public:
  using CoreError::CoreError;
};

// An external program that was stopped because it did not end in time.
class ProcessTimeout : public ProcessError {
 public:
  using ProcessError::ProcessError;
};

}  // namespace vh
