// A list file (virtual folder or batch queue), then the list's own operations on what it holds.
#include <cstdint>
#include <string>

#include "core/paths.h"
#include "database/file_list.h"
#include "db_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string path = k5fuzz::putFile("list.vfl", std::string_view(reinterpret_cast<const char*>(data), size));
  k5::ZazFileList list;
  auto skipped = list.loadAs(path);
  if (!skipped) return 0;
  k5::ZazFileList named(&list);
  named.sort("name");
  for (int i = 1; i < named.count(); ++i)
    if (k5::comparePathNames(named.pathView(i - 1), named.pathView(i)) > 0) __builtin_trap();
  k5::ZazFileList copy(&list);
  copy.sort("smartNameNoImgExt");
  k5::ZazFileList other(&list);
  other.remove(0);
  int before = copy.count();
  copy.dif(other);
  copy.or_(list);
  if (copy.count() < before - other.count()) __builtin_trap();
  list.filterBy(list.count() ? k5::fileName(list.path(0)) : "*");
  std::string error;
  if (copy.saveAs(k5fuzz::scratchFolder() + "/out.vfl", &error)) {
    k5::ZazFileList back;
    if (back.loadAs(k5fuzz::scratchFolder() + "/out.vfl") != 0 || back.count() != copy.count()) __builtin_trap();
  }
  return 0;
}
