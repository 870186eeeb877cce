#pragma once

#include "records/record_files.h"

namespace talvo {

// Removes what a phone killed in the middle of a write left behind: the work files of a
// phone-book rebuild, the temporary files of whole-file rewrites in the record directory
// ("NAME.XXXXXX" beside a record file NAME, which always ends in "TALVO PHONE"), and the
// hidden files of a contact written back to the contacts source (an interrupted in-place write
// is finished). Called by the phone that holds the record directory, before it writes anything.
void cleanUpAfterInterruptedRun(const RecordFiles& files);

}  // namespace talvo
