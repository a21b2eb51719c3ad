#include "platform/os/threads.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>

namespace pf {

namespace {

struct ThreadStart {
  std::string name;
  std::function<void()> fn;
};

void* threadMain(void* arg) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(arg));
  pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
  start->fn();
  return nullptr;
}

}  // namespace

bool startThread(const std::string& name, std::size_t stackBytes, std::function<void()> fn) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attr, std::max(stackBytes, kMinThreadStack));
  auto* start = new ThreadStart{name, std::move(fn)};
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, threadMain, start);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete start;
    return false;
  }
  return true;
}

int setThreadPriority(PriorityClass cls, int level) {
  level = std::clamp(level, 0, 31);
  pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
  sched_param param{};
  int policy = cls == PriorityClass::Idle ? SCHED_IDLE : SCHED_OTHER;
  int result = 0;
  if (sched_setscheduler(tid, policy, &param) != 0) result = errno;
  // Idle work spreads over the nice range 19 (level 0) to 0 (level 31); regular work starts at the
  // normal nice 0 and would go down to -10, which only a privileged user gets.
  int nice = cls == PriorityClass::Idle ? 19 - level * 19 / 31 : -(level * 10 / 31);
  if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) != 0 && result == 0) result = errno;
  return result;
}

int setThreadBackground(int steps) {
  pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
  sched_param param{};
  int result = sched_setscheduler(tid, SCHED_OTHER, &param) != 0 ? errno : 0;
  if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), std::clamp(steps, 0, 19)) != 0 && result == 0) result = errno;
  return result;
}

ThreadPriority threadPriority() {
  pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
  ThreadPriority p;
  p.cls = sched_getscheduler(tid) == SCHED_IDLE ? PriorityClass::Idle : PriorityClass::Regular;
  errno = 0;
  p.nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
  return p;
}

void sleepMs(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(std::max(0, milliseconds)));
}

long currentThreadId() { return static_cast<long>(syscall(SYS_gettid)); }

}  // namespace pf
