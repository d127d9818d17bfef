// Helpers of the window tests: controls by name, and driving modal windows.
#pragma once

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QTextEdit>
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

// Expects picture to show tall, upright: the picture cut around its middle to the control's
// proportions (its whole width or its whole height kept), nothing turned or stretched before.
void ExpectTallPictureShown(const QLabel &picture, const QImage &tall);

// Expects every line of the box's text shown whole, as the box shows it without scrolling: each
// paragraph on one line, every glyph drawn inside the box's viewport.
void ExpectLinesShowWhole(const QTextEdit &box);

// Opens the list of a drop-down list and expects every item shown whole: the open list as wide
// as each item needs, its text and the margins the list draws around it. Closes it again.
void ExpectOpenListShowsItemsWhole(QComboBox &list);

} // namespace quil::test
