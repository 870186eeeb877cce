#pragma once

#include <QString>

namespace talvo {

// Style of the ordinary controls (edits, lists, check boxes, labels) on the skin's dark
// surfaces, so they sit with the skinned buttons.
QString skinStyleSheet();

}  // namespace talvo
