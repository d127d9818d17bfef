// Helpers of the window tests: controls by name, and driving modal windows.
#pragma once

#include <QApplication>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

namespace quil::test {

// The child of window with that objectName; fails the test when there is none.
template <class Control> Control *Find(const QObject &window, const char *name) {
  auto *control = window.findChild<Control *>(QString::fromLatin1(name));
  EXPECT_NE(control, nullptr) << "no control " << name;
  return control;
}

// Runs action on the modal window that the code under test is about to open, once it is open.
// Give up (and fail) if no modal window appears.
void WhenModalShown(std::function<void(QWidget &modal)> action);

} // namespace quil::test
