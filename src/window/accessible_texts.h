#pragma once

#include <QString>

#include "colour/colour_word.h"

class QWidget;

namespace velmira {

// What assistive tools (screen readers and the like) are told about the
// window's controls: each text field, button, swatch and the mode choice by a
// Japanese name that says what it is, looked up by the control's name.

// Names every such control among the client's children.
void NameControlsForAssistiveTools(QWidget& client);

// A swatch's colour in numbers, as its description: "赤 255、緑 188、青 0".
QString ColourDescription(const Channels& colour);

}  // namespace velmira
