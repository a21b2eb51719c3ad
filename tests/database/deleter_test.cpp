#include "database/deleter.h"

#include <gtest/gtest.h>

#include "core/status.h"

using namespace k5;

namespace {

struct Window : DeleteWindowLink {
  explicit Window(std::vector<std::string>* l, int* closed) : lines(l), closed(closed) { lines->clear(); }
  ~Window() override {
    ++*closed;
    deleterWindowGone(this);  // must be safe while the queue itself goes away
  }
  void addListItem(const std::string& path) override { lines->push_back(path); }
  std::vector<std::string>* lines;
  int* closed;
};

}  // namespace

TEST(Deleter, QueueAndWindow) {
  std::vector<std::string> lines;
  int opened = 0, closed = 0;
  Window* current = nullptr;
  deleter::windowMaker() = [&](deleter& q) -> DeleteWindowLink* {
    ++opened;
    current = new Window(&lines, &closed);
    q.setDeleteWindow(current);
    return current;
  };
  {
    deleter d;
    EXPECT_EQ(_deleter, &d);
    d.add("/a.jpg");
    EXPECT_EQ(lines, (std::vector<std::string>{"/a.jpg"}));
    d.add("/b.jpg");
    d.add(static_cast<const char*>(nullptr));
    EXPECT_EQ(lines.size(), 2u) << "a null path reaches neither queue nor window";
    d.add("/c.jpg");
    delete current;  // the user closes the window
    EXPECT_EQ(d.deleteWindow(), nullptr);
    d.add("/d.jpg");
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(lines, (std::vector<std::string>{"/a.jpg", "/b.jpg", "/c.jpg", "/d.jpg"}));
    d.add("/a.jpg");
    EXPECT_EQ(d.queue().count(), 5);
    deleterRemove("/a.jpg");
    EXPECT_EQ(d.queue().count(), 4);
    EXPECT_EQ(std::string(d.queue().path(0)), "/a.jpg");
    d.remove("/A.jpg");
    EXPECT_EQ(d.queue().count(), 4) << "paths compare exactly";
    ZazFileList more;
    more.add("/e.jpg");
    more.add("/f.jpg");
    d.add(&more);
    EXPECT_EQ(d.queue().count(), 6);
    EXPECT_EQ(lines.back(), "/f.jpg");
  }
  EXPECT_EQ(_deleter, nullptr);
  EXPECT_EQ(closed, 2) << "the queue's end closes its window";
  deleterRemove("/a.jpg");  // a window outliving the queue calls harmlessly
  deleter::windowMaker() = nullptr;

  deleter d;
  d.add("/x.jpg");
  EXPECT_EQ(d.queue().count(), 1) << "paths stay queued without a window";
}
