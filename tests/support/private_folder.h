#pragma once
// Every test program runs in a working folder of its own, made at its start and removed at its end.
// The program writes its settings ("options", "options.dat"), "msg.txt" and "MSG.TXT" into the working
// folder; test programs that shared the build folder read each other's leftovers (a drawing opacity
// saved by one window test made another paint at half strength).

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace k5test {

class PrivateWorkingFolder {
 public:
  PrivateWorkingFolder() : owner_(getpid()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "k5cwd.XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    path_ = pattern;
    std::error_code ec;
    std::filesystem::current_path(path_, ec);
  }
  // Children forked by a test leave through exit() too: only the program that made the folder removes it.
  ~PrivateWorkingFolder() {
    if (path_.empty() || getpid() != owner_) return;
    std::error_code ec;
    std::filesystem::current_path(std::filesystem::temp_directory_path(), ec);
    std::filesystem::remove_all(path_, ec);
  }
  PrivateWorkingFolder(const PrivateWorkingFolder&) = delete;
  PrivateWorkingFolder& operator=(const PrivateWorkingFolder&) = delete;

 private:
  pid_t owner_;
  std::string path_;
};

inline void enterPrivateWorkingFolder() { static PrivateWorkingFolder folder; }

}  // namespace k5test
