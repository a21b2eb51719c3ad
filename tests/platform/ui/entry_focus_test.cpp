// An entry field telling when it takes and loses the focus, offscreen: the operation window
// validates its entries then.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"
#include "platform/ui/testing.h"

namespace {

struct Recorder {
  std::vector<std::string> events;
  pf::Window::Observer observer() {
    return [this](pf::Window&, const std::string& e) { events.push_back(e); };
  }
  bool saw(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
};

TEST(EntryFocus, AnEntryTellsWhenItTakesAndLosesTheFocus) {
  pf::Frame frame{1, nullptr, {10, 10, 400, 300}, "t"};
  pf::Canvas client{2, &frame, {0, 0, 400, 300}};
  frame.setClient(&client);
  pf::EntryField a(10, &client, {10, 10, 100, 22}), b(11, &client, {10, 40, 100, 22});
  Recorder ra, rb;
  a.attach(ra.observer());
  b.attach(rb.observer());
  a.enableNotification();
  b.enableNotification();
  frame.show();
  frame.raise();
  a.setFocus();
  pf::test::pump([&] { return ra.saw("gotFocus"); }, 2000);
  EXPECT_TRUE(ra.saw("gotFocus"));
  EXPECT_FALSE(ra.saw("lostFocus"));
  b.setFocus();
  pf::test::pump([&] { return ra.saw("lostFocus") && rb.saw("gotFocus"); }, 2000);
  EXPECT_TRUE(ra.saw("lostFocus"));
  EXPECT_TRUE(rb.saw("gotFocus"));
  // The text typed before the focus left is what the observer reads.
  ra.events.clear();
  std::string seen;
  a.attach([&](pf::Window& w, const std::string& e) {
    if (e == "lostFocus") seen = w.text();
  });
  a.type("12abc");
  b.setFocus();
  pf::test::pump([&] { return ra.saw("lostFocus"); }, 2000);
  EXPECT_EQ(seen, "12abc");
  // Without notification nothing is told.
  b.enableNotification(false);
  rb.events.clear();
  a.setFocus();
  pf::test::pump([&] { return ra.saw("gotFocus"); }, 2000);
  EXPECT_TRUE(rb.events.empty());
}

}  // namespace
