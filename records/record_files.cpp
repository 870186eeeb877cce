/*
 * Implements the record-file store on plain POSIX calls: each method turns a name into a path with
 * pathOf, opens its own descriptor through the local FileHandle and closes it before returning.
 * Appends and positioned writes change the file in place. Whole-file replacements write a
 * temporary or work file, fsync it and rename it over the target, but only after replaceBlocker
 * finds the target missing or readable. Reads either load the whole file or stream fixed-size
 * records in chunks, and both report through RecordRead. The problem methods turn the same checks
 * into messages for the user.
 */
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
#include "records/write_all.h"

namespace talvo {
namespace {

constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;

// Owns one descriptor and closes it on destruction when it is valid; with copying deleted, only
// one handle ever closes it.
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
    if (!file.ok()) return false;
    const std::size_t stride = length + 2;
    off_t size = ::lseek(file.get(), 0, SEEK_END);
    if (size < 0) return false;
    // One write of record and separator, so a record never lands without its CR LF; it starts
    // at a whole stride, so a fragment left by an earlier cut-short write cannot shift it.
    Bytes record;
    record.reserve(stride + 2);
    // With length 10 (stride 12), a 30-byte file has a 6-byte fragment, so start is 24 and the
    // fragment is cut off. A 35-byte file has 11 bytes past 24, a whole record plus CR, so only LF
    // is prepended and writing starts at 35, ending at 48.
    auto fragment = static_cast<std::size_t>(size) % stride;
    off_t start = size - static_cast<off_t>(fragment);
    if (fragment >= length) {
        // A whole record that lost (part of) its CR LF keeps its place and gets it back.
        static constexpr char kSeparator[] = "\r\n";
        // Since fragment is below stride, fragment - length is 0 or 1 here: 0 prepends the whole
        // CR LF, 1 only the LF.
        record.insert(record.end(), kSeparator + (fragment - length), kSeparator + 2);
        start = size;
    }
    const auto* first = static_cast<const std::uint8_t*>(bytes);
    record.insert(record.end(), first, first + length);
    record.push_back('\r');
    record.push_back('\n');
    int error = 0;
    if (::ftruncate(file.get(), start) != 0) {
        error = errno;
    } else {
        // Until every byte is written or the system says why not (a full disk, a size limit).
        for (std::size_t done = 0; done < record.size();) {
            ssize_t n = ::pwrite(file.get(), record.data() + done, record.size() - done,
                                 start + static_cast<off_t>(done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // A write of zero bytes makes no progress, so it is reported as ENOSPC instead of
                // looping forever.
                error = n < 0 ? errno : ENOSPC;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
    }
    if (error != 0) {
        // Back to the whole records, keeping the reason of the failure.
        (void)!::ftruncate(file.get(), start);
        errno = error;
        return false;
    }
    return file.closeChecked();
}

bool RecordFiles::writeRecordAt(const std::string& name, const void* bytes, std::size_t length,
                                std::size_t offset) const {
    FileHandle file(::open(pathOf(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kOwnerOnly));
    if (!file.ok() || ::lseek(file.get(), static_cast<off_t>(offset), SEEK_SET) < 0) return false;
    return writeAll(file.get(), bytes, length) && file.closeChecked();
}

RecordRead RecordFiles::read(const std::string& name) const {
    RecordRead result;
    FileHandle file(::open(pathOf(name).c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.ok()) {
        if (errno != ENOENT) {
            result.state = RecordRead::State::Unreadable;
            result.error = errno;
        }
        return result;
    }
    // Set before the checks so every early return below reports Unreadable; only a completed read
    // switches it to Read.
    result.state = RecordRead::State::Unreadable;
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) {
        result.error = errno;
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        // Any other type that is not a regular file, such as a FIFO or a device, is refused with
        // EINVAL.
        result.error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return result;
    }
    Bytes content;
    // The size is only a reservation hint; reading goes on until read returns 0, so a file that
    // grows meanwhile is still read whole.
    content.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t chunk[8192];
    for (;;) {
        ssize_t n = ::read(file.get(), chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            result.error = errno;
            return result;
        }
        if (n == 0) break;
        content.insert(content.end(), chunk, chunk + n);
    }
    result.state = RecordRead::State::Read;
    result.bytes = std::move(content);
    return result;
}

RecordFiles::Scan RecordFiles::scanRecords(
    const std::string& name, std::size_t size, std::size_t stride,
    const std::function<void(const std::uint8_t*)>& visit) const {
    Scan scan;
    FileHandle file(::open(pathOf(name).c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.ok()) {
        if (errno != ENOENT) scan.outcome = {RecordRead::State::Unreadable, {}, errno};
        return scan;
    }
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) {
        scan.outcome = {RecordRead::State::Unreadable, {}, errno};
        return scan;
    }
    if (!S_ISREG(st.st_mode)) {
        scan.outcome = {RecordRead::State::Unreadable, {}, S_ISDIR(st.st_mode) ? EISDIR : EINVAL};
        return scan;
    }
    if (stride == 0) stride = size;
    // At most one record not yet whole plus a chunk: the memory does not grow with the file.
    constexpr std::size_t kChunk = 64 * 1024;
    Bytes pending;
    pending.reserve(kChunk + stride);
    std::size_t at = 0;  // where the next record starts in `pending`
    std::uint8_t chunk[kChunk];
    for (;;) {
        ssize_t n = ::read(file.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            scan.outcome = {RecordRead::State::Unreadable, {}, errno};
            return scan;
        }
        if (n == 0) break;
        scan.bytes += static_cast<std::uint64_t>(n);
        pending.insert(pending.end(), chunk, chunk + n);
        // Bytes between size and stride are passed over unvisited. With size 10, stride 12 and 30
        // bytes pending from at 0, records at 0 and 12 are visited; at 24 only 6 bytes remain, so
        // the loop stops.
        for (; at + size <= pending.size(); at += stride) visit(pending.data() + at);
        // When stride passes the bytes left, at can lie beyond pending; capping used keeps the
        // erase in range, and the rest of at counts bytes of the next chunk to skip. In the
        // example 24 bytes go and at becomes 0.
        std::size_t used = std::min(at, pending.size());
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(used));
        at -= used;
    }
    scan.outcome.state = RecordRead::State::Read;
    return scan;
}

RecordRead RecordFiles::forEachRecord(const std::string& name, std::size_t size, std::size_t stride,
                                      const std::function<void(const std::uint8_t*)>& visit) const {
    return scanRecords(name, size, stride, visit).outcome;
}

std::optional<Bytes> RecordFiles::readWhole(const std::string& name) const {
    RecordRead result = read(name);
    // Missing and unreadable files both give nullopt here; read tells them apart.
    if (result.state != RecordRead::State::Read) return std::nullopt;
    return std::move(result.bytes);
}

int RecordFiles::replaceBlocker(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting when the path is a FIFO with no writer.
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.ok()) {
        struct stat st {};
        if (::fstat(file.get(), &st) != 0) return errno;
        // A directory opens read-only but a file cannot be renamed over it, so it blocks with
        // EISDIR; any other openable type passes.
        return S_ISDIR(st.st_mode) ? EISDIR : 0;
    }
    return errno == ENOENT ? 0 : errno;
}

std::optional<std::string> RecordFiles::readProblem(const std::string& name) const {
    // The cheap open check runs first; only when it passes is the whole file read, to catch errors
    // that show up while reading.
    int error = replaceBlocker(pathOf(name));
    if (error == 0) {
        RecordRead result = read(name);
        if (result.state != RecordRead::State::Unreadable) return std::nullopt;
        error = result.error;
    }
    return "Unable to read " + pathOf(name) + ": " + std::strerror(error);
}

std::string RecordFiles::writeProblem(const std::string& name, int error) const {
    if (auto problem = readProblem(name)) return *problem;
    if (error == 0) {
        // The probe opens with O_CREAT, so it can create a missing file; an open that succeeds
        // yields no reason, so EIO is named.
        FileHandle file(::open(pathOf(name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, kOwnerOnly));
        error = file.ok() ? EIO : errno;
    }
    return "Unable to write " + pathOf(name) + ": " + std::strerror(error);
}

bool RecordFiles::replaceWhole(const std::string& name, const void* bytes,
                               std::size_t length) const {
    std::string target = pathOf(name);
    if (int blocker = replaceBlocker(target)) {
        errno = blocker;
        return false;
    }
    // The temporary file sits in the target's directory so the rename replaces the target in one
    // step.
    std::string temp = target + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    FileHandle file(fd);
    ::fchmod(fd, kOwnerOnly);
    // fsync comes before rename so the name never points at content not yet on disk; the chain
    // stops at the first failing step.
    bool written = writeAll(fd, bytes, length) && ::fsync(fd) == 0 && file.closeChecked();
    if (!written || ::rename(temp.c_str(), target.c_str()) != 0) {
        // errno is saved across unlink so the caller sees why the write or rename failed.
        int error = errno;
        ::unlink(temp.c_str());
        errno = error;
        return false;
    }
    return true;
}

bool RecordFiles::rebuildThrough(const std::string& workName, const std::string& name,
                                 const void* bytes, std::size_t length) const {
    return rebuildThrough(workName, name,
                          [bytes, length](const ByteSink& sink) { return sink(bytes, length); });
}

bool RecordFiles::rebuildThrough(const std::string& workName, const std::string& name,
                                 const std::function<bool(const ByteSink&)>& produce) const {
    std::string work = pathOf(workName);
    if (int blocker = replaceBlocker(pathOf(name))) {
        errno = blocker;
        return false;
    }
    FileHandle file(
        ::open(work.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, kOwnerOnly));
    if (!file.ok()) return false;
    int fd = file.get();
    // A work file left by an older run may carry other permissions.
    bool written =
        ::fchmod(fd, kOwnerOnly) == 0 &&
        produce([fd](const void* piece, std::size_t size) { return writeAll(fd, piece, size); }) &&
        ::fsync(fd) == 0 && file.closeChecked();
    if (!written || ::rename(work.c_str(), pathOf(name).c_str()) != 0) {
        int error = errno;
        ::unlink(work.c_str());
        errno = error;
        return false;
    }
    return true;
}

bool RecordFiles::prependCapped(const std::string& name, const void* record, std::size_t size,
                                std::size_t cap) const {
    if (cap == 0) return false;
    const auto* first = static_cast<const std::uint8_t*>(record);
    Bytes content(first, first + size);
    RecordRead old = read(name);
    if (old.state == RecordRead::State::Unreadable) {
        errno = old.error;
        return false;
    }
    // Never more than cap - 1 old records, also when the file ends in a fragment.
    std::size_t keep = std::min(old.bytes.size(), (cap - 1) * size);
    content.insert(content.end(), old.bytes.begin(), old.bytes.begin() + static_cast<long>(keep));
    return replaceWhole(name, content.data(), content.size());
}

int RecordFiles::nextSerial(const std::string& name) const {
    struct stat st {};
    if (::stat(pathOf(name).c_str(), &st) != 0) return 1;
    // Integer division drops a trailing partial record, and any stat failure, not only a missing
    // file, gives 1.
    return static_cast<int>(static_cast<std::size_t>(st.st_size) / kPhoneBookStride) + 1;
}

std::size_t RecordFiles::readSettings(const std::string& name, void* buffer,
                                      std::size_t capacity) const {
    auto content = readWhole(name);
    if (!content) return 0;
    // A file longer than the buffer is cut to capacity bytes.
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
