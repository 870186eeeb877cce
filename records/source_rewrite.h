#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>

// Rewriting a file of the user's that the phone does not own (a card of the contacts source).
// The new content is written whole to a hidden file beside it first, ".NAME.talvo-XXXXXX".
// Where the file can simply be replaced (one link, owned by the user, its group kept) that file
// is renamed over it. Where a replacement would lose something (a second hard link, another
// owner, a group the user cannot give a new file) the file is rewritten in place instead: the
// complete new content is first marked ready (".NAME.talvo-ready"), then copied over the file,
// then removed; a run killed during the copy has it finished at the next start.
namespace talvo {

// Writes the new content of `path` (whose stat is `old`) through `produce`, which writes it to
// the descriptor it is given and says whether that worked. False when anything failed; the
// file is then as it was.
bool rewriteUserFile(const std::string& path, const struct stat& old,
                     const std::function<bool(int out)>& produce);

// For the files of `directory` (ending in '/' or not): finishes an in-place rewrite that was
// interrupted and removes the hidden files of rewrites that never completed. Only files of the
// phone's own naming that belong to this user are touched.
void finishInterruptedRewrites(const std::string& directory);

}  // namespace talvo
