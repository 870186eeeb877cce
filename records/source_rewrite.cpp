#include "records/source_rewrite.h"

#include "records/write_all.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace talvo {
namespace {

constexpr char kMark[] = ".talvo-";
constexpr char kReady[] = "ready";
constexpr std::size_t kRandomLength = 6;  // the XXXXXX of mkstemp

std::string directoryOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string hiddenName(const std::string& directory, const std::string& base,
                       const std::string& suffix) {
    return directory + "/." + base + kMark + suffix;
}

// Copies the whole of `from` over `to` in place: `to` keeps its inode, and with it its links,
// owner, group and permissions. The room is reserved first, so a full disk stops the copy
// before the first byte is changed.
bool copyOver(const std::string& from, const std::string& to) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st {};
    int out = ::open(to.c_str(), O_WRONLY | O_CLOEXEC);
    bool ok = out >= 0 && ::fstat(in, &st) == 0;
    if (ok && st.st_size > 0) {
        int reserved = ::posix_fallocate(out, 0, st.st_size);
        ok = reserved == 0 || reserved == EOPNOTSUPP || reserved == EINVAL;
    }
    char buffer[64 * 1024];
    while (ok) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = writeAll(out, buffer, static_cast<std::size_t>(n));
    }
    ok = ok && ::ftruncate(out, st.st_size) == 0 && ::fsync(out) == 0;
    if (out >= 0) ok = ::close(out) == 0 && ok;
    ::close(in);
    return ok;
}

// Whether renaming a new file over one with `old`'s stat keeps what it had: its only link,
// its owner, and its group (which `fd`, the new file, is given here).
bool canReplace(const struct stat& old, int fd) {
    if (old.st_nlink != 1 || old.st_uid != ::geteuid()) return false;
    struct stat mine {};
    if (::fstat(fd, &mine) != 0) return false;
    return mine.st_gid == old.st_gid || ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
}

bool isRandomSuffix(const std::string& suffix) {
    return suffix.size() == kRandomLength && std::all_of(suffix.begin(), suffix.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) != 0;
           });
}

}  // namespace

bool rewriteUserFile(const std::string& path, const struct stat& old,
                     const std::function<bool(int out)>& produce) {
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved)) return false;
    const std::string target = resolved;
    const std::string directory = directoryOf(target);
    const std::string base = baseOf(target);
    std::string temp = hiddenName(directory, base, "XXXXXX");
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    bool ok = produce(fd) && ::fsync(fd) == 0;
    bool replace = ok && canReplace(old, fd);
    // After the group: a change of group may clear the set-id bits.
    if (replace) ok = ::fchmod(fd, old.st_mode & 07777) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok && replace && ::rename(temp.c_str(), target.c_str()) == 0) return true;
    if (!ok || replace) {
        ::unlink(temp.c_str());
        return false;
    }
    // In place, through a complete copy marked ready: should the copy be cut short, the next
    // start finishes it from there.
    const std::string ready = hiddenName(directory, base, kReady);
    if (::rename(temp.c_str(), ready.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    if (!copyOver(ready, target)) return false;
    ::unlink(ready.c_str());
    return true;
}

void finishInterruptedRewrites(const std::string& directory) {
    std::string dir = directory.empty() ? std::string(".") : directory;
    if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    DIR* listing = ::opendir(dir.c_str());
    if (!listing) return;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) names.emplace_back(entry->d_name);
    ::closedir(listing);
    for (const std::string& name : names) {
        std::size_t mark = name.rfind(kMark);
        if (name.size() < 2 || name[0] != '.' || mark == std::string::npos || mark < 2) continue;
        const std::string base = name.substr(1, mark - 1);
        const std::string suffix = name.substr(mark + sizeof kMark - 1);
        const std::string hidden = dir + "/" + name;
        struct stat st {};
        if (::lstat(hidden.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        if (suffix == kReady) {
            const std::string target = dir + "/" + base;
            struct stat targetStat {};
            bool present = ::stat(target.c_str(), &targetStat) == 0 && S_ISREG(targetStat.st_mode);
            if (!present || copyOver(hidden, target)) ::unlink(hidden.c_str());
        } else if (isRandomSuffix(suffix)) {
            ::unlink(hidden.c_str());
        }
    }
}

}  // namespace talvo
