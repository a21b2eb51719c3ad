#pragma once
// Observers that record what a keeper pushes to them.

#include <string>
#include <vector>

#include "image/image_keeper.h"

namespace k5test {

struct FakeCanvas : k5::CanvasObserver {
  std::vector<k5::Raster> received;
  std::string name, shadow;
  int percent = -1, remaps = 0, resizes = 0;
  bool placeholderView = false, inEditor = false;
  int placeholderSize = 70;
  k5::image_keeper* keeper = nullptr;
  void putRaster(k5::image_keeper*, const k5::Raster& r, int) override { received.push_back(r); }
  void setImageName(const std::string& n) override { name = n; }
  void setShadowName(const std::string& n) override { shadow = n; }
  void setPercent(int p) override { percent = p; }
  bool is7070() const override { return placeholderView; }
  int placeholderWidth() const override { return placeholderSize; }
  bool hasEditorOwner() const override { return inEditor; }
  void remapComponents() override { ++remaps; }
  void setNeedsResize() override { ++resizes; }
  void releaseKeeper(k5::image_keeper* k) override {
    k->unregisterMe(this);
    keeper = nullptr;
  }
};

struct FakeUser : k5::UserObserver {
  std::vector<k5::Raster> received;
  void putRaster(k5::image_keeper*, const k5::Raster& r) override { received.push_back(r); }
};

}  // namespace k5test
