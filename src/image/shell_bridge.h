#pragma once
// The image model as the application shell sees it: a keeper behind the shell's image link, the
// actions on the current image, and the handlers of the load and save events.

#include <memory>

#include "core/shell_links.h"

namespace k5 {

class image_keeper;

// An image link over a keeper. The editor's canvas hands these out; the keeper outlives the link.
class KeeperLink : public ImageLink {
 public:
  explicit KeeperLink(image_keeper* keeper) : keeper_(keeper) {}
  image_keeper* keeper() const { return keeper_; }
  std::string fileName() const override;
  void setFileName(const std::string& name) override;
  void setImageName(const std::string& name) override;
  std::string fileFormatName() const override;
  ImagePlanes planes() const override;
  void save() override;

 private:
  image_keeper* keeper_;
};

// The keeper behind a link, or null when the link is not one of ours.
image_keeper* keeperOf(ImageLink* link);

// Plugs the image model into the shell: the image actions and the event handlers.
void installImageServices();

}  // namespace k5
