#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace talvo {

using Bytes = std::vector<std::uint8_t>;

// What reading a record file found.
struct RecordRead {
    enum class State {
        Missing,     // no such file: it counts as empty
        Read,        // `bytes` holds the content
        Unreadable,  // the file is there but cannot be read; `error` says why
    };
    State state = State::Missing;
    Bytes bytes;
    int error = 0;  // errno of the failure
};

// The phone's record files: flat files named without extension in the home directory. Every
// operation opens, works on and closes its file within the call. Files are created readable
// and writable by their owner only. Whole-file rewrites go through a temporary file in the
// same directory that is renamed over the old one, so an interrupted rewrite leaves either
// the old or the new content; a file that is there but cannot be read is never replaced, so
// records the phone cannot see are never lost to a rewrite. A write that fails leaves errno
// telling why.
class RecordFiles {
  public:
    // `directoryPrefix` ends in a separator (see homeDirectoryPrefix()).
    explicit RecordFiles(std::string directoryPrefix);

    const std::string& directoryPrefix() const { return prefix_; }
    std::string pathOf(const std::string& name) const { return prefix_ + name; }

    // Appends `length` bytes and CR LF; creates the file when missing. The record starts at a
    // whole stride of `length` + 2 bytes: a fragment a cut-short write left at the end is
    // dropped first (a record that lacks only its CR LF gets it). A write that fails is
    // undone, so it never leaves a fragment of its own.
    bool appendRecord(const std::string& name, const void* bytes, std::size_t length) const;
    // Writes `length` bytes at `offset`; creates the file when missing, never truncates.
    bool writeRecordAt(const std::string& name, const void* bytes, std::size_t length,
                       std::size_t offset) const;
    // The whole content, or why there is none.
    RecordRead read(const std::string& name) const;
    // The whole content; nullopt when the file is missing or cannot be read.
    std::optional<Bytes> readWhole(const std::string& name) const;
    // "Unable to read PATH: REASON" when the file is there but cannot be read; nullopt when it
    // can be read or is missing.
    std::optional<std::string> readProblem(const std::string& name) const;
    // Why a write to the file failed: its read problem when it has one, otherwise "Unable to
    // write PATH: REASON", REASON from `error` (an errno) or, when 0, from a fresh attempt to
    // open the file for writing.
    std::string writeProblem(const std::string& name, int error = 0) const;
    // Calls `visit` with the start of each whole record of `size` bytes in file `name`, in
    // file order, records `stride` bytes apart (`size` when 0), reading the file a piece at a
    // time. The outcome (its `bytes` stay empty) says whether the file was missing or could not
    // be read (nothing is visited then, or only what came before a read error).
    RecordRead forEachRecord(const std::string& name, std::size_t size, std::size_t stride,
                             const std::function<void(const std::uint8_t*)>& visit) const;
    // forEachRecord, telling the file's size too.
    struct Scan {
        RecordRead outcome;
        std::uint64_t bytes = 0;  // the file's size
    };
    Scan scanRecords(const std::string& name, std::size_t size, std::size_t stride,
                     const std::function<void(const std::uint8_t*)>& visit) const;
    // Replaces the content with `length` bytes; refuses (EACCES and the like) when the file is
    // there but cannot be read.
    bool replaceWhole(const std::string& name, const void* bytes, std::size_t length) const;
    // Writes `length` bytes to the work file `workName`, started empty, and renames it over
    // `name`: the old content stays whole until the new one is complete. On failure the work
    // file is removed and `name` is untouched; a `name` that cannot be read is never replaced.
    bool rebuildThrough(const std::string& workName, const std::string& name, const void* bytes,
                        std::size_t length) const;
    // The same with the content written piece by piece: `produce` hands each piece to the sink
    // it is given (which says whether it was written) and says whether all went well.
    using ByteSink = std::function<bool(const void* bytes, std::size_t length)>;
    bool rebuildThrough(const std::string& workName, const std::string& name,
                        const std::function<bool(const ByteSink&)>& produce) const;
    // Puts `record` (of `size` bytes) in front of the current content, keeping at most `cap`
    // records of `size` bytes in all. Nothing is written when the file cannot be read.
    bool prependCapped(const std::string& name, const void* record, std::size_t size,
                       std::size_t cap) const;
    // Whole phone-book records in the file (stride 302) plus one; 1 when missing.
    int nextSerial(const std::string& name) const;
    // Reads at most `capacity` bytes of the file into `buffer`; returns the count, 0 when
    // the file is missing.
    std::size_t readSettings(const std::string& name, void* buffer, std::size_t capacity) const;

    bool exists(const std::string& name) const;
    bool remove(const std::string& name) const;

  private:
    // 0 when `path` may be replaced: missing, or readable; otherwise the errno of reading it.
    static int replaceBlocker(const std::string& path);

    std::string prefix_;
};

}  // namespace talvo
