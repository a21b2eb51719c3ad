/*
 * Implements the core's link interfaces in memory, so that code working on editors, images, info
 * bars and databases can be driven without real ones and its calls read back. A FakeEditor holds
 * its own image and canvas, and going from the editor through canvas() and imageKeeper() ends at
 * that image. Actions are kept in call order, while saves, shows and flushes are only counted. Raw
 * pointers here are borrowed, so what they point to has to outlive the fake.
 */
#pragma once
// Stand-ins for an editor window, its canvas and its image.

#include <string>
#include <vector>

#include "core/shell_links.h"
#include "platform/ui/canvas.h"

namespace k5test {

struct FakeImage : k5::ImageLink {
  std::string name = "cat.png", format = "PNG", imageName;
  int width = 640, height = 480;
  std::vector<std::uint8_t> raw8, raw24, alpha8;
  std::vector<std::uint16_t> raw48;
  int saves = 0;
  // 640 x 480 x 3 gives 921600 bytes of one even grey. A test that changes the width or height has
  // to refill the planes itself.
  FakeImage() { raw24.assign(static_cast<std::size_t>(width * height * 3), 200); }
  std::string fileName() const override { return name; }
  void setFileName(const std::string& n) override { name = n; }
  void setImageName(const std::string& n) override { imageName = n; }
  std::string fileFormatName() const override { return format; }
  // The pointers lead into the vectors and go stale once one is resized. An empty vector is
  // reported as null, meaning that the plane is absent.
  k5::ImagePlanes planes() const override {
    k5::ImagePlanes p;
    p.width = width;
    p.height = height;
    p.raw8 = raw8.empty() ? nullptr : raw8.data();
    p.raw24 = raw24.empty() ? nullptr : raw24.data();
    p.raw48 = raw48.empty() ? nullptr : raw48.data();
    p.alpha8 = alpha8.empty() ? nullptr : alpha8.data();
    return p;
  }
  void save() override { ++saves; }
};

struct FakeCanvas : k5::CanvasLink {
  FakeImage* image = nullptr;
  std::vector<std::string> actions;
  int shown = 0;
  k5::ImageLink* imageKeeper() override { return image; }
  void doAction(const std::string& a) override { actions.push_back(a); }
  void showImage(int) override { ++shown; }
};

struct FakeEditor : k5::EditorLink {
  FakeImage image;
  FakeCanvas canvasLink;
  std::vector<std::string> actions;
  std::vector<int> drawActions;
  bool undo = false;
  // The canvas points into this very object, so the editor should stay where it was made.
  FakeEditor() { canvasLink.image = &image; }
  k5::CanvasLink* canvas() override { return &canvasLink; }
  void doAction(const std::string& a) override { actions.push_back(a); }
  bool undoAvailable() const override { return undo; }
  void doDrawAction(int number) override { drawActions.push_back(number); }
};

// An info bar view that records what it was told to show.
struct FakeInfoBarView : k5::InfoBarView {
  FakeInfoBarView(int id, pf::Window* parent, const pf::Rect& rect) : canvas(id, parent, rect) {}
  pf::Canvas canvas;
  k5::ImageLink* image = nullptr;
  bool alpha = false;
  int shown = 0;
  pf::Window& window() override { return canvas; }
  void setImageKeeper(k5::ImageLink* i) override { image = i; }
  k5::ImageLink* imageKeeper() override { return image; }
  void doAction(const std::string& a) override {
    if (a == "showAlpha") alpha = true;
    if (a == "showImage") alpha = false;
  }
  void showImage(int) override { ++shown; }
};

struct FakeDatabase : k5::DatabaseLink {
  // Both counters belong to the test, because closed is raised in the destructor and read after
  // the object is gone.
  int* flushes;
  int* closed;
  FakeDatabase(int* f, int* c) : flushes(f), closed(c) {}
  ~FakeDatabase() override { ++*closed; }
  std::vector<std::string> failed;  // what each flush reports it could not write
  std::vector<std::string> flushData() override {
    ++*flushes;
    return failed;
  }
  long fileCount() const override { return 0; }
  void setNumBits(long) override {}
};

}  // namespace k5test
