// Controls of the suite's windows, carrying the behaviour the windows share.
#pragma once

#include <QLineEdit>
#include <QObject>
#include <QPlainTextEdit>
#include <QString>
#include <QTimer>
#include <string>
#include <string_view>

namespace quil::platform {

// A one-line text box that selects its whole text whenever it gains the focus.
class TextBox : public QLineEdit {
  Q_OBJECT
public:
  explicit TextBox(QWidget *parent = nullptr);

protected:
  void focusInEvent(QFocusEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  // A click that brings the focus would place the cursor and drop the selection.
  bool selectOnClick_ = false;
};

// A multi-line text box that selects its whole text whenever it gains the focus.
class MultiLineTextBox : public QPlainTextEdit {
  Q_OBJECT
public:
  explicit MultiLineTextBox(QWidget *parent = nullptr);

  // Centres every line (the banner boxes).
  void SetCentred();

protected:
  void focusInEvent(QFocusEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  bool selectOnClick_ = false;
};

// Shows every character of the box as "*".
void SetPasswordMask(QLineEdit &box);

// A timer set by its interval in milliseconds, where 0 means off.
class IntervalTimer : public QObject {
  Q_OBJECT
public:
  explicit IntervalTimer(QObject *parent = nullptr);
  void SetInterval(int milliseconds);
  int Interval() const { return interval_; }

signals:
  void Tick();

private:
  QTimer timer_;
  int interval_ = 0;
};

// Texts of the suite are UTF-8 with CR LF line breaks; Qt's text boxes use LF.
QString ToDisplayText(std::string_view text);
std::string FromDisplayText(const QString &text);

} // namespace quil::platform
