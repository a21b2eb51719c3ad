// The developer aids that start the program's main window keep settings of their own: an empty file
// in the temporary folder, named by the tool and the process, gone however the run ends (a refused
// argument included), so the working folder's settings are neither read nor written.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace k5 {

class PrivateSettings {
 public:
  explicit PrivateSettings(const std::string& tool)
      : path_((std::filesystem::temp_directory_path() / (tool + "." + std::to_string(getpid()))).string()) {
    std::ofstream(path_).flush();
  }
  ~PrivateSettings() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  PrivateSettings(const PrivateSettings&) = delete;
  PrivateSettings& operator=(const PrivateSettings&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace k5
