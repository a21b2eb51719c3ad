#include "database/transferer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/options.h"
#include "core/status.h"
#include "database/deleter.h"
#include "database/delete_walk.h"
#include "database/transfer_walk.h"
#include "platform/os/files.h"
#include "support.h"
#include "support/temp_dir.h"

using namespace k5;
using k5test::TempDir;

namespace {

struct Window : TransferWindowLink {
  ~Window() override { transfererWindowGone(this); }
  void addListItem(const std::string& text, std::uint64_t id) override {
    lines.push_back(text);
    ids.push_back(id);
  }
  std::vector<std::string> lines;
  std::vector<std::uint64_t> ids;
};

class Transfers : public ::testing::Test {
 protected:
  void SetUp() override {
    transferer::windowMaker() = [this](transferer& t) -> TransferWindowLink* {
      ++opened;
      window = new Window;
      t.setTransferWindow(window);
      return window;
    };
  }
  void TearDown() override { transferer::windowMaker() = nullptr; }
  std::string read(const std::string& name) { return pf::readFile(queues.file(name)).value_or("<missing>"); }
  void write(const std::string& name, const std::string& bytes) { ASSERT_TRUE(pf::writeFileAtomic(queues.file(name), bytes)); }

  TempDir queues, files;
  Window* window = nullptr;
  int opened = 0;
};

}  // namespace

TEST_F(Transfers, QueuedCopyIsSavedAsOneSetOfNineFiles) {
  setenv("HOME", "/home/someone", 1);
  {
    transferer t(queues.path());
    t.copyFile("/p/a.jpg", "/q/a.jpg");
    ASSERT_TRUE(t.saveNow());
    EXPECT_EQ(read("copy1.vfl"), "/p/a.jpg\n");
    EXPECT_EQ(read("copy2.vfl"), "/home/someone\n") << "no transfer folder set: the home folder";
    EXPECT_EQ(read("copy3.vfl"), "/q/a.jpg\n");
    for (const char* empty : {"move1.vfl", "move2.vfl", "move3.vfl", "del1.vfl", "accept1.vfl", "reject1.vfl"})
      EXPECT_EQ(read(empty), "") << empty;
    EXPECT_FALSE(pf::fileExists(queues.file("vfl.commit")));
    EXPECT_FALSE(pf::fileExists(queues.file("copy1.vfl.new")));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(window->lines, (std::vector<std::string>{"Copy /p/a.jpg -> /q/a.jpg"}));
    // A name with a line break would split its queue line and put the copies out of step.
    t.moveFile("/p/b\n.jpg", "/q/b.jpg");
    EXPECT_EQ(t.queue(transferer::MoveSources).count(), 0);
  }
  // The next run lists what was queued, in blocks, and new lines after them.
  write("move1.vfl", "/p/m.jpg\n");
  write("move2.vfl", "/home\n");
  write("move3.vfl", "/q/m.jpg\n");
  write("accept1.vfl", "/p/ok.jpg\n");
  transferer t(queues.path());
  EXPECT_EQ(_transferer, &t);
  t.moveFile("/p/n.jpg", "/q/n.jpg");
  EXPECT_EQ(window->lines, (std::vector<std::string>{"Accept /p/ok.jpg", "Copy /p/a.jpg -> /q/a.jpg", "Move /p/m.jpg -> /q/m.jpg",
                                                     "Move /p/n.jpg -> /q/n.jpg"}));
  delete window;  // the user closes it; the next queued copy opens a new one that lists all again
  EXPECT_EQ(t.transferWindow(), nullptr);
  t.copyFile("/p/c.jpg", "/q/c.jpg");
  EXPECT_EQ(opened, 3);
  EXPECT_EQ(window->lines.size(), 5u);
  // A line leaves with its own entries, wherever it sits.
  t.remove({window->ids[2]}, false);
  EXPECT_EQ(std::string(t.queue(transferer::MoveSources).path(0)), "/p/n.jpg");
  EXPECT_EQ(std::string(t.queue(transferer::MoveTargets).path(0)), "/q/n.jpg");
  EXPECT_EQ(t.queue(transferer::MoveDirs).count(), 1);
}

TEST_F(Transfers, AnInterruptedSaveIsFinishedOrDroppedAtStart) {
  struct Case {
    const char* what;
    bool marker;
    bool renamedAlready;  // the kill came after the first rename
    const char* copy1;
  };
  const Case cases[] = {
      {"killed before the marker: the old set stays", false, false, "/old.jpg\n"},
      {"killed after the marker: the new set is completed", true, false, "/new.jpg\n"},
      {"killed half way through the renames", true, true, "/new.jpg\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    auto put = [&](const std::string& name, const std::string& bytes) { ASSERT_TRUE(pf::writeFileAtomic(dir.file(name), bytes)); };
    for (int q = 0; q < transferer::kQueues; ++q) put(transferer::queueFileName(q), "");
    put("copy1.vfl", "/old.jpg\n");
    put("copy2.vfl", "/d\n");
    put("copy3.vfl", "/t/old.jpg\n");
    for (int q = 0; q < transferer::kQueues; ++q) put(std::string(transferer::queueFileName(q)) + ".new", "");
    put(c.renamedAlready ? "copy1.vfl" : "copy1.vfl.new", "/new.jpg\n");
    if (c.renamedAlready) pf::removeFile(dir.file("copy1.vfl.new"));
    put("copy2.vfl.new", "/d\n");
    put("copy3.vfl.new", "/t/new.jpg\n");
    if (c.marker) put("vfl.commit", "9\n");
    {
      transferer t(dir.path());
      EXPECT_EQ(pf::readFile(dir.file("copy1.vfl")).value(), c.copy1) << c.what;
      EXPECT_EQ(t.queue(transferer::CopyTargets).count(), 1) << c.what;
      EXPECT_FALSE(pf::fileExists(dir.file("vfl.commit"))) << c.what;
      for (int q = 0; q < transferer::kQueues; ++q)
        EXPECT_FALSE(pf::fileExists(dir.file(std::string(transferer::queueFileName(q)) + ".new"))) << c.what;
    }
  }
}

// A save writes only the queue files whose lists changed: several as one set behind the marker, one
// alone by its rename. The files left alone keep their inode.
TEST_F(Transfers, ASaveWritesOnlyTheQueueFilesThatChanged) {
  write("accept1.vfl", "/p/ok.jpg\n");
  transferer t(queues.path());
  ASSERT_TRUE(t.saveNow());
  auto inode = [&](const char* name) {
    struct stat st {};
    return ::stat(queues.file(name).c_str(), &st) == 0 ? st.st_ino : 0;
  };
  ino_t move1 = inode("move1.vfl"), copy1 = inode("copy1.vfl"), accept1 = inode("accept1.vfl");
  ASSERT_NE(move1, 0u);
  t.copyFile("/p/a.jpg", "/q/a.jpg");
  ASSERT_TRUE(t.saveNow());
  EXPECT_EQ(read("copy1.vfl"), "/p/a.jpg\n");
  EXPECT_EQ(read("copy3.vfl"), "/q/a.jpg\n");
  EXPECT_NE(inode("copy1.vfl"), copy1);
  EXPECT_EQ(inode("move1.vfl"), move1) << "an unchanged queue is not written again";
  EXPECT_EQ(inode("accept1.vfl"), accept1);
  EXPECT_FALSE(pf::fileExists(queues.file("vfl.commit")));
  ASSERT_TRUE(t.saveNow());
  EXPECT_EQ(inode("accept1.vfl"), accept1) << "nothing changed: nothing written";
  // The accept line skipped: one file changes, alone.
  t.remove({t.entries().front().id}, false);
  ASSERT_TRUE(t.saveNow());
  EXPECT_EQ(read("accept1.vfl"), "");
  EXPECT_EQ(read("copy1.vfl"), "/p/a.jpg\n");
  EXPECT_EQ(inode("move1.vfl"), move1);
  for (int q = 0; q < transferer::kQueues; ++q)
    EXPECT_FALSE(pf::fileExists(queues.file(std::string(transferer::queueFileName(q)) + ".new")));
}

TEST_F(Transfers, DamagedQueueFilesAreSetAsideNotPaired) {
  forsoka board;
  write("copy1.vfl", "/a.jpg\n/b.jpg\n");
  write("copy2.vfl", "/d\n");
  write("copy3.vfl", "/t/a.jpg\n/t/b.jpg\n");
  ASSERT_TRUE(pf::makeFolder(queues.file("move1.vfl")));
  {
    transferer t(queues.path());
    EXPECT_EQ(t.queue(transferer::CopySources).count(), 0) << "out of step: nothing listed or performed";
    EXPECT_EQ(pf::readFile(queues.file("copy1.vfl.bad")).value(), "/a.jpg\n/b.jpg\n");
    EXPECT_TRUE(pf::fileExists(queues.file("copy2.vfl.bad")));
    t.doAction("openWindow");
    EXPECT_TRUE(window->lines.empty());
    EXPECT_FALSE(t.saveNow()) << "a folder in a queue file's place cannot be replaced";
    EXPECT_FALSE(pf::fileExists(queues.file("vfl.commit"))) << "a set that cannot be completed leaves no marker";
  }
  bool toldMismatch = false, toldFolder = false;
  for (const auto& line : board.lines()) {
    toldMismatch |= line.text.find("do not match") != std::string::npos;
    toldFolder |= line.text.find("is not a file") != std::string::npos;
  }
  EXPECT_TRUE(toldMismatch);
  EXPECT_TRUE(toldFolder);
  EXPECT_TRUE(pf::isFolder(queues.file("move1.vfl")));
}

TEST_F(Transfers, RejectGoesToTheDeletionQueue) {
  deleter d;
  transferer t(queues.path());
  t.rejectFile("/p/bad.jpg");
  t.acceptFile("/p/good.jpg");
  EXPECT_EQ(d.queue().count(), 1);
  EXPECT_EQ(t.queue(transferer::Rejects).count(), 0);
  EXPECT_EQ(t.queue(transferer::Accepts).count(), 0);
  EXPECT_EQ(opened, 0);
}

// Removal in many rounds, scattered and out of order, over copies and moves queued in turn: every
// triple stays in step, the queue files say the same, and a copy taken for a worker before a round
// still holds what it held.
TEST_F(Transfers, RemovedEntriesLeaveAllTheirQueuesInStep) {
  setenv("HOME", "/home/someone", 1);
  transferer t(queues.path());
  constexpr int kEach = 3000;
  for (int i = 0; i < kEach; ++i) {
    std::string n = std::to_string(i);
    t.copyFile(("/p/c" + n).c_str(), ("/q/c" + n).c_str());
    t.moveFile(("/p/m" + n).c_str(), ("/q/m" + n).c_str());
  }
  ASSERT_NE(window, nullptr);
  const std::vector<std::uint64_t> all = window->ids;  // list order: copy, move, copy, ...
  ASSERT_EQ(all.size(), 2u * kEach);
  auto before = t.queues();
  // Rounds of every third line, last ones first, then the rest in slices: what is removed goes
  // faster than what stays, so the lists give their paths back on the way.
  std::vector<std::uint64_t> third;
  for (std::size_t i = 0; i < all.size(); i += 3) third.insert(third.begin(), all[i]);
  t.remove(third, false);
  std::vector<std::uint64_t> kept;
  for (std::size_t i = 0; i < all.size(); ++i)
    if (i % 3 != 0) kept.push_back(all[i]);
  for (std::size_t from = 0; from + 500 < kept.size(); from += 700)
    t.remove(std::vector<std::uint64_t>(kept.begin() + static_cast<std::ptrdiff_t>(from),
                                        kept.begin() + static_cast<std::ptrdiff_t>(from + 500)), false);
  std::vector<std::uint64_t> left;
  for (std::size_t i = 0; i < kept.size(); ++i)
    if (i % 700 >= 500 || i >= kept.size() / 700 * 700) left.push_back(kept[i]);
  auto entries = t.entries();
  ASSERT_EQ(entries.size(), left.size());
  EXPECT_EQ(t.queue(transferer::CopySources).count(), t.queue(transferer::CopyTargets).count());
  EXPECT_EQ(t.queue(transferer::MoveSources).count(), t.queue(transferer::MoveDirs).count());
  for (const auto& e : entries) {
    // Each source still has its own target: c17 -> c17.
    EXPECT_EQ(e.source.substr(3), e.target.substr(3)) << e.source;
    EXPECT_EQ(e.transferDirectory, "/home/someone");
    auto one = t.entry(e.id);
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(one->source, e.source);
  }
  EXPECT_FALSE(t.entry(all[0]).has_value()) << "a removed entry is not found";
  // The copy for a worker: the ids asked for, in the order asked, those no longer queued left out.
  std::vector<std::uint64_t> asked = {all[5], all[0], all[2]};
  auto got = before->entries(asked);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].source, "/p/m2");
  EXPECT_EQ(got[1].source, "/p/c0");
  EXPECT_EQ(got[2].target, "/q/c1");
  EXPECT_EQ(got[2].kind, TransferKind::Copy);
  auto now = t.queues()->entries({all[0], left[0], all[5]});
  ASSERT_EQ(now.size(), 1u) << "only the first line left is still queued";
  EXPECT_EQ(now[0].source, t.entry(left[0])->source);
  ASSERT_TRUE(t.saveNow());
  transferer again(queues.path() + "/");
  auto reloaded = again.entries();
  ASSERT_EQ(reloaded.size(), entries.size());
  for (std::size_t i = 0; i < reloaded.size(); ++i) {
    EXPECT_EQ(reloaded[i].source, entries[i].source);
    EXPECT_EQ(reloaded[i].target, entries[i].target);
  }
  // Emptied, the queues take new entries as before.
  std::vector<std::uint64_t> rest;
  for (const auto& e : entries) rest.push_back(e.id);
  t.remove(rest, false);
  EXPECT_TRUE(t.entries().empty());
  t.copyFile("/p/new", "/q/new");
  ASSERT_EQ(t.entries().size(), 1u);
  EXPECT_EQ(t.entries()[0].target, "/q/new");
}

// Perform, line by line: what each kind of line does in each state of the disk.
TEST(TransferWalk, PerformTable) {
  TempDir dir;
  enum Setup { Ok, SourceMissing, TargetExists, TargetFolderMissing, DoneBeforeKill, SourceFolderLocked };
  struct Case {
    const char* what;
    TransferKind kind;
    Setup setup;
    bool done;
    const char* says;  // part of the board's message
    bool sourceAfter, targetAfter;
  };
  const Case cases[] = {
      {"copy", TransferKind::Copy, Ok, true, "copied in filesystem", true, true},
      {"move", TransferKind::Move, Ok, true, "moved in filesystem", false, true},
      {"copy of a missing file", TransferKind::Copy, SourceMissing, false, "is not there", false, false},
      {"move of a missing file", TransferKind::Move, SourceMissing, false, "is not there", false, false},
      {"copy onto a file", TransferKind::Copy, TargetExists, false, "exists already", true, true},
      {"move onto a file", TransferKind::Move, TargetExists, false, "exists already", true, true},
      {"copy into no folder", TransferKind::Copy, TargetFolderMissing, false, "does not exist", true, false},
      {"move finished before a kill", TransferKind::Move, DoneBeforeKill, true, "moved", false, true},
      {"copy finished before a kill", TransferKind::Copy, DoneBeforeKill, true, "copied", true, true},
      {"delete line", TransferKind::Delete, Ok, false, "not performed", true, false},
      {"accept line", TransferKind::Accept, Ok, false, "not performed", true, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string source = dir.file("s" + std::to_string(n) + ".jpg");
    std::string target = dir.file(c.setup == TargetFolderMissing ? "none/t.jpg" : "t" + std::to_string(n) + ".jpg");
    ++n;
    if (c.setup != SourceMissing) {
      ASSERT_TRUE(pf::writeFileAtomic(source, "pixels"));
    }
    if (c.setup == TargetExists) {
      ASSERT_TRUE(pf::writeFileAtomic(target, "other"));
    }
    if (c.setup == DoneBeforeKill && c.kind == TransferKind::Move) {
      ASSERT_EQ(::rename(source.c_str(), target.c_str()), 0);
    } else if (c.setup == DoneBeforeKill) {
      ASSERT_TRUE(pf::copyFile(source, target).ok());
    }
    WalkOutcome out = TransferWalk::performLine(transferer::Entry{c.kind, source, target, "/d", 7});
    EXPECT_EQ(out.id, 7u);
    EXPECT_EQ(out.done, c.done) << c.what;
    EXPECT_NE(out.message.find(c.says), std::string::npos) << c.what << ": " << out.message;
    EXPECT_EQ(pf::fileExists(source), c.sourceAfter) << c.what;
    EXPECT_EQ(pf::fileExists(target), c.targetAfter) << c.what;
    if (c.setup == TargetExists) {
      EXPECT_EQ(pf::readFile(target).value(), "other") << c.what;
    }
  }
}

TEST(TransferWalk, SkipLeavesFilesAndPerformStopsWhenAsked) {
  TempDir dir;
  ASSERT_TRUE(pf::writeFileAtomic(dir.file("a"), "1"));
  ASSERT_TRUE(pf::writeFileAtomic(dir.file("b"), "22"));
  std::vector<transferer::Entry> lines = {{TransferKind::Move, dir.file("a"), dir.file("x"), "", 1},
                                          {TransferKind::Copy, dir.file("b"), dir.file("y"), "", 2}};
  std::atomic<bool> stop{false};
  std::vector<WalkOutcome> seen;
  TransferWalk(TransferWalk::Action::Skip, lines).run(stop, [&](const WalkOutcome& o) { seen.push_back(o); });
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[0].done && seen[1].done);
  EXPECT_TRUE(pf::fileExists(dir.file("a")));
  EXPECT_FALSE(pf::fileExists(dir.file("x")));
  TransferWalk perform(TransferWalk::Action::Perform, lines);
  EXPECT_EQ(perform.totalBytes(), 3);
  seen.clear();
  perform.run(stop, [&](const WalkOutcome& o) {
    seen.push_back(o);
    stop = true;  // the user pressed Stop during the first line
  });
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].bytes, 1);
  EXPECT_FALSE(pf::fileExists(dir.file("y")));
}

// Copies wait in batches for one flush while the walk goes on; outcomes still come in list order,
// each copy's bytes first as progress (id 0), then its line.
TEST(TransferWalk, BatchedCopiesReportInListOrder) {
  TempDir dir;
  ASSERT_TRUE(pf::makeFolder(dir.file("to")));
  std::vector<transferer::Entry> lines;
  std::uint64_t id = 1;
  std::int64_t copied = 0;
  for (int i = 0; i < 30; ++i) {
    std::string name = "f" + std::to_string(i) + ".jpg";
    std::string bytes(1000 + i, 'c');
    if (i % 7 != 3) {
      ASSERT_TRUE(pf::writeFileAtomic(dir.file(name), bytes));  // every seventh is missing
    }
    TransferKind kind = i % 3 == 1 ? TransferKind::Move : TransferKind::Copy;
    if (kind == TransferKind::Copy && i % 7 != 3) copied += static_cast<std::int64_t>(bytes.size());
    lines.push_back({kind, dir.file(name), dir.file("to/" + name), "", id++});
  }
  std::atomic<bool> stop{false};
  std::vector<WalkOutcome> seen;
  std::int64_t progress = 0;
  TransferWalk(TransferWalk::Action::Perform, lines).run(stop, [&](const WalkOutcome& o) {
    if (o.id == 0)
      progress += o.bytes;
    else
      seen.push_back(o);
  });
  ASSERT_EQ(seen.size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(seen[i].id, lines[i].id) << "list order";
    EXPECT_EQ(seen[i].done, i % 7 != 3) << lines[i].source;
    if (lines[i].kind == TransferKind::Copy) {
      EXPECT_EQ(seen[i].bytes, 0) << "counted as progress already";
    }
  }
  EXPECT_EQ(progress, copied);
  auto left = pf::listFolder(dir.file("to"));
  ASSERT_TRUE(left.has_value());
  for (const auto& e : *left) EXPECT_EQ(e.name.find(".k5-"), std::string::npos) << "a temporary stayed: " << e.name;
}

class DeleteWalk : public k5test::DatabaseTest {};

TEST_F(DeleteWalk, SoftDeletesOnlyTheRecordOfTheFilesOwnFolder) {
  auto db = connect();
  ASSERT_TRUE(db);
  TempDir photos;
  ASSERT_TRUE(pf::makeFolder(photos.file("a")));
  ASSERT_TRUE(pf::makeFolder(photos.file("b")));
  ASSERT_TRUE(pf::writeFileAtomic(photos.file("a/x.jpg"), "x"));
  ASSERT_TRUE(pf::writeFileAtomic(photos.file("b/x.jpg"), "x"));
  ASSERT_TRUE(pf::writeFileAtomic(photos.file("a/X.jpg"), "X"));
  std::int32_t oi = catalogue.files->catalogue(photos.file("b/x.jpg"));
  ASSERT_GT(oi, 0);
  auto folderOf = [&](std::int32_t id) { return db->directories().findDirectory(db->files().findFile(id)->directoryId()); };
  std::string before = folderOf(oi).value();

  std::atomic<bool> stop{false};
  std::vector<DeleteOutcome> seen;
  runDeleteWalk({{0, photos.file("a/x.jpg")}, {1, photos.file("a/X.jpg")}, {2, photos.file("a/gone.jpg")}}, stop,
                [&](const DeleteOutcome& o) { seen.push_back(o); });
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].row, 2) << "last to first";
  EXPECT_FALSE(seen[0].removed);
  EXPECT_NE(seen[0].message.find("could not be removed"), std::string::npos) << seen[0].message;
  EXPECT_TRUE(seen[1].removed && seen[2].removed);
  EXPECT_EQ(seen[2].message, "File \"" + photos.file("a/x.jpg") + "\" removed from filesystem.");
  EXPECT_FALSE(softDeleteRecord(photos.file("a/x.jpg"))) << "a namesake in another folder keeps its record";
  EXPECT_EQ(folderOf(oi).value(), before);
  EXPECT_TRUE(pf::fileExists(photos.file("b/x.jpg")));
  EXPECT_TRUE(softDeleteRecord(photos.file("b/x.jpg")));
  EXPECT_NE(folderOf(oi).value(), before);
}
