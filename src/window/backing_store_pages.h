#pragma once

class QWidget;

namespace velmira {

// Makes the shown top-level window's backing store ready for its first
// painting: sized as the first painting would size it, with every page of it
// present.
void PrepareBackingStore(QWidget& window);

}  // namespace velmira
