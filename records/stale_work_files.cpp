/*
 * Clears what an interrupted run left in the record directory: the two phone-book work files, then
 * the whole-file rewrite temporaries found by listing the directory, then the contacts source
 * through recoverContactsSource. Matching names are collected first and removed only after
 * closedir, so readdir never walks a directory that is changing under it.
 */
#include "records/stale_work_files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "records/contacts_source.h"
#include "records/phone_book_file.h"

namespace talvo {
namespace {

constexpr std::string_view kRecordNameEnd = "TALVO PHONE.";
constexpr std::size_t kRandomLength = 6;  // the XXXXXX of mkstemp

bool isRewriteTemporary(std::string_view name) {
    // The name must be longer than the stem plus the six random characters. "TALVO PHONE.abc123"
    // (18 bytes) is refused because the record name in front of it would be empty.
    if (name.size() <= kRecordNameEnd.size() + kRandomLength) return false;
    std::string_view suffix = name.substr(name.size() - kRandomLength);
    std::string_view stem = name.substr(0, name.size() - kRandomLength);
    return stem.ends_with(kRecordNameEnd) && std::all_of(suffix.begin(), suffix.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) != 0;
           });
}

}  // namespace

void cleanUpAfterInterruptedRun(const RecordFiles& files) {
    files.remove(kPhoneBookSortWorkFile);
    files.remove(kPhoneBookDeleteWorkFile);
    std::string directory = files.directoryPrefix();
    // An empty prefix means the working directory.
    if (DIR* listing = ::opendir(directory.empty() ? "." : directory.c_str())) {
        std::vector<std::string> stale;
        while (const dirent* entry = ::readdir(listing))
            if (isRewriteTemporary(entry->d_name)) stale.emplace_back(entry->d_name);
        ::closedir(listing);
        for (const std::string& name : stale) {
            struct stat st {};
            // lstat is used so that a symbolic link with a matching name is never followed. Only
            // regular files owned by the effective user are removed.
            if (::lstat(files.pathOf(name).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                st.st_uid == ::geteuid())
                files.remove(name);
        }
    }
    recoverContactsSource(files);
}

}  // namespace talvo
