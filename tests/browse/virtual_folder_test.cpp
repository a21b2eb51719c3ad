// Virtual folders in a grid without its window: how a ".qzv" file is named, read, linked, kept and
// written back, and what happens to files that cannot be read or written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>


#include "browse/list_tasks.h"
#include "platform/os/files.h"
#include "support/browse_support.h"

using namespace k5;
using k5test::BrowseTest;
using k5test::RecordingView;

namespace {

std::string readAll(const std::string& path) { return pf::readFile(path).value_or(""); }

void writeAll(const std::string& path, const std::string& bytes) { ASSERT_TRUE(pf::writeFileAtomic(path, bytes)); }

std::vector<std::string> pathsOf(const ZazFileList& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.count(); ++i) out.emplace_back(list.path(i));
  return out;
}

// A grid whose info area is recorded.
struct NotedView : RecordingView {
  NotedView() {
    setInfoArea([this](const std::string& t) { notes.push_back(t); });
  }
  std::string shown() const { return notes.empty() ? std::string() : notes.back(); }
  std::vector<std::string> notes;
};

// A folder in which no file can be made: immutable where the file system allows it (root passes any
// mode bits), read-only by its mode otherwise.
class ClosedFolder {
 public:
  explicit ClosedFolder(const std::string& path) : path_(path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags |= FS_IMMUTABLE_FL;
      immutable_ = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (fd >= 0) ::close(fd);
    if (!immutable_ && geteuid() != 0) moded_ = ::chmod(path.c_str(), 0555) == 0;
  }
  ~ClosedFolder() {
    if (immutable_) {
      int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY);
      int flags = 0;
      if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags &= ~FS_IMMUTABLE_FL;
        ioctl(fd, FS_IOC_SETFLAGS, &flags);
      }
      if (fd >= 0) ::close(fd);
    }
    if (moded_) ::chmod(path_.c_str(), 0755);
  }
  bool closed() const { return immutable_ || moded_; }

 private:
  std::string path_;
  bool immutable_ = false, moded_ = false;
};

// While it lives, no file of this process grows past the limit: a full disk for the writes here.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    previous_ = signal(SIGXFSZ, SIG_IGN);
    rlimit lower = old_;
    lower.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lower);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, previous_);
  }

 private:
  rlimit old_{};
  void (*previous_)(int) = nullptr;
};

}  // namespace

TEST_F(BrowseTest, VirtualFolderFilesAndWhatTheUserIsToldOfThem) {
  ASSERT_TRUE(pf::makeFolder(dir.file("d")));
  ASSERT_TRUE(pf::makeFolder(dir.file("folder.qzv")));
  writeAll(dir.file("good.qzv"), "/p/b.jpg\n/p/a.jpg\r\n\n");
  writeAll(dir.file("binary.qzv"), std::string("/p/a.jpg\n\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 22) + "\n");
  writeAll(dir.file("long.qzv"), "/p/a.jpg\n/" + std::string(5000, 'x') + "\n");
  ASSERT_EQ(mkfifo(dir.file("pipe.qzv").c_str(), 0600), 0);
  struct Case {
    std::string file;
    int count;
    bool leftAlone;
    const char* note;  // a part of the note; empty: none
  } cases[] = {
      {"good.qzv", 2, false, ""},
      {"new.qzv", 0, false, "is a new virtual folder; it is written when the browser closes."},
      {"d/.qzv", 0, false, "is a new virtual folder"},
      {"none/x.qzv", 0, false, "/none/\" does not exist."},
      {"good.qzv/x.qzv", 0, false, "/good.qzv/\" is not a folder."},
      {"folder.qzv", 0, true, "is a folder, not a virtual folder file; it is left as it is."},
      {"pipe.qzv", 0, true, "is not a regular file; it is left as it is."},
      {"binary.qzv", 3, true, "could not be read as paths (binary, or longer than 4096 bytes); the file is left"},
      {"long.qzv", 1, true, "1 line of"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ScanList scan;
    loadVirtualFolder(dir.file(c.file), scan);
    EXPECT_EQ(scan.list.count(), c.count);
    EXPECT_EQ(scan.unreadable, c.leftAlone);
    if (*c.note == 0) {
      EXPECT_EQ(scan.note, "");
    } else {
      EXPECT_NE(scan.note.find(c.note), std::string::npos) << scan.note;
      EXPECT_NE(scan.note.find(dir.file(c.file)), std::string::npos) << "names the file: " << scan.note;
    }
  }
}

TEST_F(BrowseTest, NamesAreLinkedAsTypedWithTheExtensionAddedOnce) {
  ASSERT_TRUE(pf::makeFolder(dir.file("d")));
  struct Case {
    const char* typed;
    const char* file;
  } cases[] = {{"pets", "pets.qzv"}, {"PETS.QZV", "PETS.QZV"}, {"d/", "d/.qzv"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    {
      RecordingView view;
      view.setSoleVirtualDirectory(dir.file(c.typed));
      EXPECT_EQ(view.virtualPath(), dir.file(c.file));
      drain();
      view.add("/p/" + std::string(c.typed) + ".jpg");
    }
    EXPECT_EQ(readAll(dir.file(c.file)), "/p/" + std::string(c.typed) + ".jpg\n");
  }
  // Names differing only in letter case are two files.
  EXPECT_EQ(readAll(dir.file("pets.qzv")), "/p/pets.jpg\n");
  EXPECT_EQ(readAll(dir.file("PETS.QZV")), "/p/PETS.QZV.jpg\n");
}

TEST_F(BrowseTest, ANewVirtualFolderIsWrittenOnClosingAndReadBackByTheNextLink) {
  const std::string pets = dir.file("pets.qzv");
  {
    NotedView view;
    view.setSoleVirtualDirectory(dir.file("pets"));
    drain();
    EXPECT_EQ(view.content().count(), 0);
    EXPECT_FALSE(pf::fileExists(pets)) << "linking alone writes nothing";
    EXPECT_NE(view.shown().find("is a new virtual folder"), std::string::npos) << view.shown();
    for (const char* p : {"/cats/tabby.jpg", "/dogs/Rex.png", "/cats/a b.gif", "/cats/tabby.jpg"}) view.add(p);
  }
  // In the order added, duplicates kept, one path a line.
  EXPECT_EQ(readAll(pets), "/cats/tabby.jpg\n/dogs/Rex.png\n/cats/a b.gif\n/cats/tabby.jpg\n");

  NotedView again;
  again.setSoleVirtualDirectory(dir.file("pets"));
  drain();
  EXPECT_EQ(pathsOf(again.content()),
            (std::vector<std::string>{"/cats/a b.gif", "/cats/tabby.jpg", "/cats/tabby.jpg", "/dogs/Rex.png"}));
  EXPECT_EQ(again.shown(), "") << "a file read whole leaves no note";

  // Linked again, and refreshed after an addition: what was added is written first, then read back.
  again.add("/fish/nemo.jpg");
  again.setSoleVirtualDirectory(dir.file("pets"));
  drain();
  EXPECT_EQ(again.content().count(), 5);
  again.add("/fish/dory.jpg");
  again.refreshNow();
  drain();
  EXPECT_EQ(again.content().count(), 6);
  EXPECT_NE(readAll(pets).find("/fish/dory.jpg\n"), std::string::npos);
}

TEST_F(BrowseTest, EntriesNoFileHoldsGoIntoTheFolderLinkedNext) {
  writeAll(dir.file("old.qzv"), "/x/z.jpg\n");
  {
    // A copy from another grid, linked to no file: closing writes nothing anywhere.
    RecordingView copy;
    copy.setContent(listOf({"/y/b.jpg", "/y/a.jpg"}));
    copy.add("/y/c.jpg");
  }
  EXPECT_EQ(pf::listFolder(dir.path())->size(), 1u);
  {
    RecordingView copy;
    copy.setContent(listOf({"/y/b.jpg", "/y/a.jpg"}));
    copy.add("/y/c.jpg");
    copy.setSoleVirtualDirectory(dir.file("old"));
    copy.add("/y/during.jpg");  // before the file's list arrived
    drain();
    EXPECT_EQ(pathsOf(copy.content()),
              (std::vector<std::string>{"/x/z.jpg", "/y/a.jpg", "/y/b.jpg", "/y/c.jpg", "/y/during.jpg"}));
    // Linked to another file after a successful save, the list stays with the first file.
    copy.setSoleVirtualDirectory(dir.file("fresh"));
    drain();
    EXPECT_EQ(copy.content().count(), 0);
  }
  EXPECT_EQ(readAll(dir.file("old.qzv")), "/x/z.jpg\n/y/a.jpg\n/y/b.jpg\n/y/c.jpg\n/y/during.jpg\n");
  EXPECT_EQ(readAll(dir.file("fresh.qzv")), "");
}

TEST_F(BrowseTest, AFileThatCannotBeReadWholeIsLeftAsItIs) {
  // A folder named like a virtual folder: root reads a file of mode 000, but never a folder as a list.
  ASSERT_TRUE(pf::makeFolder(dir.file("pets.qzv")));
  const std::string longLine = "/p/a.jpg\n/" + std::string(5000, 'y') + "\n";
  writeAll(dir.file("long.qzv"), longLine);
  for (const char* name : {"pets", "long"}) {
    SCOPED_TRACE(name);
    {
      NotedView view;
      view.setSoleVirtualDirectory(dir.file(name));
      drain();
      EXPECT_NE(view.shown().find("left as it is"), std::string::npos) << view.shown();
      view.add("/p/new.jpg");
      // Another link takes along what could not be saved in the file.
      view.setSoleVirtualDirectory(dir.file(std::string(name) + "-kept"));
      drain();
      EXPECT_EQ(view.content().path(view.content().count() - 1), std::string("/p/new.jpg"));
    }
    EXPECT_NE(readAll(dir.file(std::string(name) + "-kept.qzv")).find("/p/new.jpg\n"), std::string::npos);
  }
  EXPECT_TRUE(pf::isFolder(dir.file("pets.qzv")));
  EXPECT_TRUE(pf::listFolder(dir.file("pets.qzv"))->empty());
  EXPECT_EQ(readAll(dir.file("long.qzv")), longLine);
}

TEST_F(BrowseTest, AFailedSaveLeavesTheOldFileWholeAndSaysWhy) {
  ASSERT_TRUE(pf::makeFolder(dir.file("shut")));
  std::string many;
  for (int i = 0; i < 2000; ++i) many += "/photos/picture" + std::to_string(i) + ".jpg\n";
  writeAll(dir.file("big.qzv"), many);
  writeAll(dir.file("shut/pets.qzv"), "/p/a.jpg\n");
  writeAll(dir.file("plain"), "a file, not a folder");

  struct Case {
    const char* what;
    std::string typed, file;
    std::function<std::unique_ptr<std::function<void()>>()> breakIt;  // undone when the result goes
  };
  auto none = [] { return std::unique_ptr<std::function<void()>>(); };
  std::unique_ptr<ClosedFolder> shut;
  std::unique_ptr<FileSizeLimit> full;
  const Case cases[] = {
      {"refused path", dir.file("plain/pets"), dir.file("plain/pets.qzv"), none},
      {"full disk", dir.file("big"), dir.file("big.qzv"),
       [&] {
         full = std::make_unique<FileSizeLimit>(4096);
         return std::make_unique<std::function<void()>>([&] { full.reset(); });
       }},
      {"read-only folder", dir.file("shut/pets"), dir.file("shut/pets.qzv"),
       [&] {
         shut = std::make_unique<ClosedFolder>(dir.file("shut"));
         return std::make_unique<std::function<void()>>([&] { shut.reset(); });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = readAll(c.file);
    NotedView view;
    view.setSoleVirtualDirectory(c.typed);
    drain();
    view.add("/p/added.jpg");
    auto undo = c.breakIt();
    if (std::string(c.what) == "read-only folder" && !shut->closed()) {
      undo.reset();
      shut.reset();
      GTEST_SKIP() << "no folder can be closed to writing here";
    }
    std::string why;
    EXPECT_FALSE(view.saveVirtualFolder(&why));
    EXPECT_NE(why.find("could not be written"), std::string::npos) << why;
    EXPECT_NE(view.shown().find(why), std::string::npos);
    EXPECT_NE(view.shown().find("The file is left as it was."), std::string::npos) << view.shown();

    // A refresh would read the file again and drop the addition: the grid keeps its list instead.
    const int count = view.content().count();
    view.refreshNow();
    drain();
    EXPECT_EQ(view.content().count(), count);
    EXPECT_NE(view.shown().find("The browser keeps its list."), std::string::npos) << view.shown();
    EXPECT_TRUE(readAll(c.file) == before) << "the old file is whole";
    // No temporary is left beside it.
    if (pf::isFolder(dir.file("shut"))) {
      EXPECT_EQ(pf::listFolder(dir.file("shut"))->size(), 1u);
    }

    // Linking another name takes the list along, so nothing is lost.
    view.setSoleVirtualDirectory(dir.file(std::string("rescued-") + c.what));
    drain();
    EXPECT_EQ(view.content().count(), count);
    EXPECT_NE(view.shown().find("Its entries stay in this browser"), std::string::npos) << view.shown();
    if (undo) (*undo)();
    view.uninit();
    EXPECT_NE(readAll(dir.file(std::string("rescued-") + c.what + ".qzv")).find("/p/added.jpg\n"), std::string::npos);
    view.init({1024, 768});
  }
  EXPECT_TRUE(readAll(dir.file("big.qzv")) == many) << "the old file is whole";
}
