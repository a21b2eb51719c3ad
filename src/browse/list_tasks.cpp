#include "browse/list_tasks.h"

#include "core/task_command_handler.h"
#include "database/directory.h"
#include "database/file_manager.h"
#include "platform/os/files.h"
#include "platform/os/threads.h"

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
  request->directory = listing;
  post(std::move(request), std::move(list));
}

void virtual_list_task(std::unique_ptr<list_task_request> request) {
  auto list = std::make_shared<ScanList>();
  if (!list->list.loadAs(request->path)) list->unreadable = pf::fileExists(request->path) || pf::isFolder(request->path);
  list->sorted = list->list.sort(nullptr);
  post(std::move(request), std::move(list));
}

void startListTask(bool virtualFolder, std::unique_ptr<list_task_request> request) {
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
