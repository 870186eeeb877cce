#pragma once

#include <string>

namespace talvo {

// Directory prefix of every record file, ending in a separator: "HOMEDRIVE" + "HOMEPATH" +
// separator when both are set; otherwise $HOME + "/", or "/" when $HOME is unset too.
std::string homeDirectoryPrefix();

}  // namespace talvo
