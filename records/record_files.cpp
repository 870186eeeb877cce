#include "records/record_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "records/phone_book_record.h"

namespace talvo {
namespace {

constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;

bool writeAll(int fd, const void* data, std::size_t length) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (length > 0) {
        ssize_t n = ::write(fd, p, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

class FileHandle {
  public:
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    // Closes now and reports whether everything written reached the file.
    bool closeChecked() { return ::close(std::exchange(fd_, -1)) == 0; }

  private:
    int fd_;
};

}  // namespace

RecordFiles::RecordFiles(std::string directoryPrefix) : prefix_(std::move(directoryPrefix)) {}

bool RecordFiles::appendRecord(const std::string& name, const void* bytes,
                               std::size_t length) const {
    FileHandle file(::open(pathOf(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kOwnerOnly));
    if (!file.ok() || ::lseek(file.get(), 0, SEEK_END) < 0) return false;
    // One write of record and separator, so a record never lands without its CR LF.
    Bytes record(static_cast<const std::uint8_t*>(bytes),
                 static_cast<const std::uint8_t*>(bytes) + length);
    record.push_back('\r');
    record.push_back('\n');
    return writeAll(file.get(), record.data(), record.size()) && file.closeChecked();
}

bool RecordFiles::writeRecordAt(const std::string& name, const void* bytes, std::size_t length,
                                std::size_t offset) const {
    FileHandle file(::open(pathOf(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kOwnerOnly));
    if (!file.ok() || ::lseek(file.get(), static_cast<off_t>(offset), SEEK_SET) < 0) return false;
    return writeAll(file.get(), bytes, length) && file.closeChecked();
}

std::optional<Bytes> RecordFiles::readWhole(const std::string& name) const {
    FileHandle file(::open(pathOf(name).c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.ok()) return std::nullopt;
    struct stat st {};
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    Bytes content;
    content.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t chunk[8192];
    for (;;) {
        ssize_t n = ::read(file.get(), chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        content.insert(content.end(), chunk, chunk + n);
    }
    return content;
}

bool RecordFiles::replaceWhole(const std::string& name, const void* bytes,
                               std::size_t length) const {
    std::string target = pathOf(name);
    std::string temp = target + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    FileHandle file(fd);
    ::fchmod(fd, kOwnerOnly);
    bool written = writeAll(fd, bytes, length) && ::fsync(fd) == 0 && file.closeChecked();
    if (!written || ::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool RecordFiles::rebuildThrough(const std::string& workName, const std::string& name,
                                 const void* bytes, std::size_t length) const {
    std::string work = pathOf(workName);
    FileHandle file(
        ::open(work.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, kOwnerOnly));
    if (!file.ok()) return false;
    // A work file left by an older run may carry other permissions.
    bool written = ::fchmod(file.get(), kOwnerOnly) == 0 && writeAll(file.get(), bytes, length) &&
                   ::fsync(file.get()) == 0 && file.closeChecked();
    if (!written || ::rename(work.c_str(), pathOf(name).c_str()) != 0) {
        ::unlink(work.c_str());
        return false;
    }
    return true;
}

bool RecordFiles::prependCapped(const std::string& name, const void* record, std::size_t size,
                                std::size_t cap) const {
    if (cap == 0) return false;
    const auto* first = static_cast<const std::uint8_t*>(record);
    Bytes content(first, first + size);
    if (auto old = readWhole(name)) {
        // Never more than cap - 1 old records, also when the file ends in a fragment.
        std::size_t keep = std::min(old->size(), (cap - 1) * size);
        content.insert(content.end(), old->begin(), old->begin() + static_cast<long>(keep));
    }
    return replaceWhole(name, content.data(), content.size());
}

int RecordFiles::nextSerial(const std::string& name) const {
    struct stat st {};
    if (::stat(pathOf(name).c_str(), &st) != 0) return 1;
    return static_cast<int>(static_cast<std::size_t>(st.st_size) / kPhoneBookStride) + 1;
}

std::size_t RecordFiles::readSettings(const std::string& name, void* buffer,
                                      std::size_t capacity) const {
    auto content = readWhole(name);
    if (!content) return 0;
    std::size_t n = std::min(content->size(), capacity);
    if (n > 0) std::memcpy(buffer, content->data(), n);
    return n;
}

bool RecordFiles::exists(const std::string& name) const {
    return ::access(pathOf(name).c_str(), F_OK) == 0;
}

bool RecordFiles::remove(const std::string& name) const {
    return ::unlink(pathOf(name).c_str()) == 0;
}

}  // namespace talvo
