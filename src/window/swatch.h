#pragma once

#include <QWidget>

#include "colour/colour_word.h"

namespace velmira {

// A filled rectangle with a one-pixel black outline that shows one colour
// word; white until it is first painted. Its accessible description gives
// the colour in numbers.
class Swatch : public QWidget {
  Q_OBJECT

 public:
  explicit Swatch(QWidget* parent = nullptr);

  // Shows the colour of bits 0-23; bits 24-31, which negative or oversized
  // components leave behind, are not part of any colour and are ignored.
  void PaintColour(ColorWord word);
  QColor Colour() const { return colour_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void ShowColour(const QColor& colour);

  QColor colour_ = Qt::white;
};

// The colour a colour word shows on screen (bits 24-31 ignored).
QColor ScreenColour(ColorWord word);

}  // namespace velmira
