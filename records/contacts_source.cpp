/*
 * Finds, keeps and expands the contacts source, which is one vCard file or a folder of them. The
 * chosen path is stored as raw bytes in its own record file and read back up to the first NUL.
 * recoverContactsSource passes the folder that holds the source's files (the source itself when it
 * is a folder, otherwise its parent) to finishInterruptedRewrites. contactsSourceFiles uses stat
 * to tell a file from a folder, and scans a folder one level deep.
 */
#include "records/contacts_source.h"

#include <dirent.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <climits>

#include "records/source_rewrite.h"
#include "records/vcard_property.h"

namespace talvo {
namespace {

// "x.vcf" or "x.vcard", in any case; hidden files are not read.
bool isVCardFileName(const std::string& name) {
    // The suffix must follow at least one character, and names starting with a dot are skipped:
    // "a.VCF" qualifies, ".vcf" does not.
    if (name.empty() || name[0] == '.') return false;
    std::string_view view(name);
    for (std::string_view suffix : {std::string_view(".vcf"), std::string_view(".vcard")})
        if (view.size() > suffix.size() &&
            equalsNoCaseAscii(view.substr(view.size() - suffix.size()), suffix))
            return true;
    return false;
}

bool isRegularFile(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file counts as one.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::optional<std::string> chosenContactsSource(const RecordFiles& files) {
    auto content = files.readWhole(kContactsSourceFile);
    if (!content || content->empty()) return std::nullopt;
    std::string path(content->begin(), content->end());
    // Cut at the first NUL, so trailing zero bytes in the file do not become part of the path.
    path = path.substr(0, path.find('\0'));
    if (path.empty()) return std::nullopt;
    return path;
}

std::string absoluteSourcePath(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char here[PATH_MAX];
    // When the current folder cannot be read, the path stays relative.
    if (!::getcwd(here, sizeof here)) return path;
    std::string absolute = here;
    if (absolute.back() != '/') absolute += '/';
    std::string_view rest(path);
    while (rest.starts_with("./")) rest.remove_prefix(2);
    return absolute + std::string(rest);
}

bool rememberContactsSource(const RecordFiles& files, const std::string& path) {
    std::string absolute = absoluteSourcePath(path);
    return files.replaceWhole(kContactsSourceFile, absolute.data(), absolute.size());
}

void recoverContactsSource(const RecordFiles& files) {
    std::optional<std::string> source = chosenContactsSource(files);
    if (!source) return;
    struct stat st {};
    if (::stat(source->c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        finishInterruptedRewrites(*source);
    } else {
        std::size_t slash = source->rfind('/');
        // A bare file name without a slash lives in the current folder.
        finishInterruptedRewrites(slash == std::string::npos ? "." : source->substr(0, slash + 1));
    }
}

std::optional<std::vector<std::string>> contactsSourceFiles(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
    if (S_ISREG(st.st_mode)) return std::vector<std::string>{path};
    if (!S_ISDIR(st.st_mode)) return std::nullopt;
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return std::nullopt;
    std::string prefix = path.back() == '/' ? path : path + "/";
    std::vector<std::string> found;
    while (const dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (isVCardFileName(name) && isRegularFile(prefix + name)) found.push_back(prefix + name);
    }
    ::closedir(dir);
    // readdir returns names in no set order; sorting gives a stable name order for each import.
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace talvo
