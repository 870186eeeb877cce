#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace talvo {

using Bytes = std::vector<std::uint8_t>;

// The phone's record files: flat files named without extension in the home directory. Every
// operation opens, works on and closes its file within the call. Files are created readable
// and writable by their owner only. Whole-file rewrites go through a temporary file in the
// same directory that is renamed over the old one, so an interrupted rewrite leaves either
// the old or the new content.
class RecordFiles {
  public:
    // `directoryPrefix` ends in a separator (see homeDirectoryPrefix()).
    explicit RecordFiles(std::string directoryPrefix);

    const std::string& directoryPrefix() const { return prefix_; }
    std::string pathOf(const std::string& name) const { return prefix_ + name; }

    // Appends `length` bytes and CR LF; creates the file when missing.
    bool appendRecord(const std::string& name, const void* bytes, std::size_t length) const;
    // Writes `length` bytes at `offset`; creates the file when missing, never truncates.
    bool writeRecordAt(const std::string& name, const void* bytes, std::size_t length,
                       std::size_t offset) const;
    // The whole content; nullopt when the file cannot be opened.
    std::optional<Bytes> readWhole(const std::string& name) const;
    // Calls `visit` with the start of each whole record of `size` bytes in file `name`, in
    // file order (nothing when the file cannot be read).
    template <typename Visit>
    void forEachRecord(const std::string& name, std::size_t size, Visit visit) const {
        auto bytes = readWhole(name);
        if (!bytes) return;
        for (std::size_t at = 0; at + size <= bytes->size(); at += size) visit(bytes->data() + at);
    }
    // Replaces the content with `length` bytes.
    bool replaceWhole(const std::string& name, const void* bytes, std::size_t length) const;
    // Writes `length` bytes to the work file `workName`, started empty, and renames it over
    // `name`: the old content stays whole until the new one is complete. On failure the work
    // file is removed and `name` is untouched.
    bool rebuildThrough(const std::string& workName, const std::string& name, const void* bytes,
                        std::size_t length) const;
    // Puts `record` (of `size` bytes) in front of the current content, keeping at most `cap`
    // records of `size` bytes in all.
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
    std::string prefix_;
};

}  // namespace talvo
