#pragma once

#include <QString>

namespace velmira {

// The title message boxes carry, derived from the executable's path: the name
// after the last "/", cut before its first ".", every character after the
// first in lower case. The program never sets a title of its own.
QString ApplicationTitleFromPath(const QString& executablePath);

// The title for this process, from the running executable's path.
QString ApplicationTitle();

}  // namespace velmira
