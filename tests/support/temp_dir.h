#pragma once

#include <string>

namespace talvo::test {

// A fresh directory under $TMPDIR (or /tmp), removed with its content on destruction.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // The path with a trailing separator, as record files expect their directory.
    std::string prefix() const { return path_ + "/"; }

  private:
    std::string path_;
};

}  // namespace talvo::test
