#include "browse/list_tasks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/task_command_handler.h"
#include "database/directory.h"
#include "database/file_manager.h"
#include "platform/os/files.h"
#include "platform/os/threads.h"
#include "platform/os/worker_pool.h"

namespace k5 {

std::string soleSourcePath(std::string_view path) {
  std::string p(path);
  while (!p.empty() && p.back() == '/') p.pop_back();
  p += '/';
  return p;
}

std::string virtualFolderPath(std::string_view path) {
  std::string p(path);
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  bool has = p.size() >= 4;
  for (std::size_t i = 0; has && i < 4; ++i) has = lower(p[p.size() - 4 + i]) == ".qzv"[i];
  if (!has) p += ".qzv";
  return p;
}

namespace {

void post(std::unique_ptr<list_task_request> request, std::shared_ptr<ScanList> list) {
  auto result = std::make_unique<ScanResultEvent>();
  result->taskId = request->taskId;
  result->view = request->view;
  result->list = std::move(list);
  _master_postEvent(kEventScanResult, std::move(result));
  _master_postEvent(kEventScanDone, std::move(request));
}

}  // namespace

void physical_list_task(std::unique_ptr<list_task_request> request) {
  auto listing = std::make_shared<ZazDirectory>(request->path, ZazDirectory::kFiles, true);
  auto list = std::make_shared<ScanList>();
  // The list leaves the listing, so the listing's end with 5010 does not take it along.
  if (listing->list()) list->list.become(*listing->list());
  // The grid sorts what it takes; sorting here keeps that work off the presentation thread.
  list->sorted = list->list.sort(nullptr);
  // A folder that cannot be read is not an empty one: the user is told why nothing shows.
  if (!listing->listed() && !listing->derived() && listing->readError() != 0)
    list->note = "The folder \"" + request->path + "\" could not be read: " + std::strerror(listing->readError()) + ".";
  request->directory = listing;
  post(std::move(request), std::move(list));
}

void loadVirtualFolder(const std::string& path, ScanList& into) {
  const std::string quoted = "\"" + path + "\"";
  const std::optional<int> skipped = into.list.loadAs(path);
  if (skipped && *skipped == 0) return;
  if (skipped) {
    into.unreadable = true;
    into.note = std::to_string(*skipped) + (*skipped == 1 ? " line of " : " lines of ") + quoted +
                " could not be read as paths (binary, or longer than " + std::to_string(ZazFileList::kMaxPath) +
                " bytes); the file is left as it is.";
    return;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) {
      // Nothing is there to keep: the file is made when the browser closes, if it can be.
      const std::size_t slash = path.rfind('/');
      const std::string folder = slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
      if (pf::isFolder(folder))
        into.note = quoted + " is a new virtual folder; it is written when the browser closes.";
      else
        into.note = quoted + " cannot be made: \"" + folder + "\" " +
                    (error == ENOTDIR ? "is not a folder." : "does not exist.");
      return;
    }
    // There may be a file behind the refusal (no permission to look): it is not written over.
    into.unreadable = error != ENAMETOOLONG;
    into.note = quoted + " could not be read: " + std::strerror(error) + ".";
    return;
  }
  into.unreadable = true;
  if (S_ISDIR(st.st_mode))
    into.note = quoted + " is a folder, not a virtual folder file; it is left as it is.";
  else if (!S_ISREG(st.st_mode))
    into.note = quoted + " is not a regular file; it is left as it is.";
  else if (const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); fd < 0)
    into.note = quoted + " could not be read: " + std::strerror(errno) + "; it is left as it is.";
  else {
    ::close(fd);
    into.note = quoted + " could not be read whole (too large, or a read failed); it is left as it is.";
  }
}

void virtual_list_task(std::unique_ptr<list_task_request> request) {
  auto list = std::make_shared<ScanList>();
  loadVirtualFolder(request->path, *list);
  list->sorted = list->list.sort(nullptr);
  post(std::move(request), std::move(list));
}

void startListTask(bool virtualFolder, std::unique_ptr<list_task_request> request) {
  if (virtualFolder) {
    // Reading a list file is short work: a thread that stays, with its memory already in use, does
    // it faster than a new one, whose every fresh page costs a fault.
    static pf::WorkerPool readers("virtual scan", 2, 65536);
    if (readers.workers() > 0) {
      list_task_request* raw = request.release();
      readers.submit(0, [raw](bool cancelled) {
        std::unique_ptr<list_task_request> r(raw);
        if (!cancelled) virtual_list_task(std::move(r));
      });
      return;
    }
  }
  list_task_request* raw = request.release();
  auto body = [virtualFolder, raw] {
    std::unique_ptr<list_task_request> r(raw);
    if (virtualFolder)
      virtual_list_task(std::move(r));
    else
      physical_list_task(std::move(r));
  };
  if (!pf::startThread(virtualFolder ? "virtual scan" : "disk scan", 65536, body)) body();
}

}  // namespace k5
