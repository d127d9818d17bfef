// The command buttons of the suite's windows.
#pragma once

#include <QColor>
#include <QPushButton>

namespace quil::platform {

// A button filled flat with its back colour inside a raised 3D edge, whatever the style: a
// style's gradient would wash the colour out. Its caption is in the normal button text colour,
// not the fore colour of the window around it. While disabled, the caption is greyed and
// engraved, so a locked button row is told apart at a glance. Pressed, the edge sinks and the
// caption moves one pixel down and right.
class CommandButton : public QPushButton {
  Q_OBJECT
public:
  CommandButton(const QString &caption, const QColor &backColour, QWidget *parent = nullptr);

  // The caption's colours: enabled; disabled (halfway between the enabled caption and the back
  // colour, so it stays readable on any back colour); the disabled caption's engraving.
  QColor CaptionColour() const;
  QColor DisabledCaptionColour() const;
  QColor EngravingColour() const;

protected:
  void paintEvent(QPaintEvent *event) override;
};

} // namespace quil::platform
