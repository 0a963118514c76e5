#include "window/swatch.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

#include "window/accessible_texts.h"

namespace velmira {
namespace {

// Assistive tools learn that a swatch is a picture of one colour.
QAccessibleInterface* SwatchAccessibility(const QString& className, QObject* object) {
  if (className != QLatin1String(Swatch::staticMetaObject.className()) || !object->isWidgetType()) {
    return nullptr;
  }
  return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Graphic);
}

}  // namespace

QColor ScreenColour(ColorWord word) {
  const Channels c = SplitColor(word);
  return QColor(c.red, c.green, c.blue);
}

Swatch::Swatch(QWidget* parent) : QWidget(parent) {
  static const bool registered = (QAccessible::installFactory(&SwatchAccessibility), true);
  Q_UNUSED(registered);
  ShowColour(colour_);
}

void Swatch::PaintColour(ColorWord word) {
  ShowColour(ScreenColour(word));
}

void Swatch::ShowColour(const QColor& colour) {
  colour_ = colour;
  setAccessibleDescription(ColourDescription({colour.red(), colour.green(), colour.blue()}));
  update();
}

void Swatch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), colour_);
  painter.setPen(Qt::black);
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace velmira
