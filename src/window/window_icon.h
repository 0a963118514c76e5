#pragma once

#include <QIcon>

namespace velmira {

// The program's icon for the window and task bar: a night picture half
// covered by a red transparent filter sheet (the drawing of
// packaging/velmira.svg, painted here so no image plugin is needed).
QIcon WindowIcon();

}  // namespace velmira
