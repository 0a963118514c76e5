#pragma once

class QWidget;

namespace velmira {

// The suggestion lists that a dialog's name fields open while a name is
// typed. Each is a popup window of its own, which Qt neither closes with the
// dialog nor lets a click pass: a click beside an open list would only close
// it.

// Lets a click beside an open list go on, once the list has closed, to where
// it was aimed: one click on 開く both closes the list and opens the file.
void PassClicksBesideSuggestionLists(QWidget& dialog);

// Closes every suggestion list of the dialog, so that none stays on screen
// once the dialog has gone.
void CloseSuggestionLists(QWidget& dialog);

}  // namespace velmira
