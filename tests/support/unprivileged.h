#pragma once
// Checks of what a user may not read. Root reads whatever the modes say, so under root a check runs
// in a child process that has given up root's rights (it becomes "nobody"); otherwise it runs here.

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace k5test {

// True when the check held. It must not use the test framework's assertions (a child's would be
// lost): it says by its result.
inline bool withoutRootRights(const std::function<bool()>& check) {
  if (::geteuid() != 0) return check();
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    constexpr gid_t kNobodyGroup = 65534;
    constexpr uid_t kNobody = 65534;
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobodyGroup) != 0 || ::setuid(kNobody) != 0) ::_exit(3);
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace k5test
