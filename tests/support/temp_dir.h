#pragma once
// A fresh folder for one test, removed afterwards; optionally the working folder while it lives.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace k5test {

class TempDir {
 public:
  explicit TempDir(bool enter = false) {
    std::string pattern = (std::filesystem::temp_directory_path() / "k5test.XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
    if (enter && !path_.empty()) {
      previous_ = std::filesystem::current_path();
      std::filesystem::current_path(path_);
    }
  }
  ~TempDir() {
    if (!previous_.empty()) std::filesystem::current_path(previous_);
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
  std::filesystem::path previous_;
};

}  // namespace k5test
