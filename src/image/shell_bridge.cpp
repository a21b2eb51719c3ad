#include "image/shell_bridge.h"

#include "image/image_actions.h"
#include "image/image_keeper.h"
#include "image/load.h"

namespace k5 {

std::string KeeperLink::fileName() const { return keeper_->fileName(); }
void KeeperLink::setFileName(const std::string& name) { keeper_->setFileName(name); }
void KeeperLink::setImageName(const std::string& name) { keeper_->setImageName(name); }
std::string KeeperLink::fileFormatName() const { return keeper_->fileFormatName(); }
void KeeperLink::save() { keeper_->doAction("save"); }

ImagePlanes KeeperLink::planes() const {
  ImagePlanes p;
  p.width = keeper_->width();
  p.height = keeper_->height();
  p.raw8 = keeper_->raw8() ? keeper_->raw8()->data() : nullptr;
  p.raw24 = keeper_->raw24() ? keeper_->raw24()->data() : nullptr;
  p.raw48 = keeper_->raw48() ? keeper_->raw48()->data() : nullptr;
  p.alpha8 = keeper_->alpha8() ? keeper_->alpha8()->data() : nullptr;
  p.alpha16 = keeper_->alpha16() ? keeper_->alpha16()->data() : nullptr;
  p.palette = keeper_->rgb() ? keeper_->rgb()->data() : nullptr;
  return p;
}

image_keeper* keeperOf(ImageLink* link) {
  auto* ours = dynamic_cast<KeeperLink*>(link);
  return ours ? ours->keeper() : nullptr;
}

namespace {

class KeeperImageActions : public ImageActions {
 public:
  bool run(const std::string& action, EditorLink& editor) override {
    CanvasLink* canvas = editor.canvas();
    image_keeper* k = canvas ? keeperOf(canvas->imageKeeper()) : nullptr;
    if (!k) return false;
    bool hasAlpha = k->alpha8() || k->alpha16();
    if (action == "1bit") convertTo1Bit(*k);
    else if (action == "8bit") k->only8();
    else if (action == "8bitGrayscale") k->only8gs();
    else if (action == "24bit") k->only24();
    else if (action == "48bit") k->only48();
    else if (action == "alphaToImage") alphaToImage(*k);
    else if (action == "imageToAlpha") imageToAlpha(*k);
    else if (action == "alphaFull") alphaFull(*k);
    else if (action == "alphaEmpty") alphaEmpty(*k);
    else if (action == "alphaIntensity") alphaIntensity(*k);
    else if (action == "alpha8bit") { if (hasAlpha) k->onlyAlpha8(); }
    else if (action == "alpha16bit") { if (hasAlpha) k->onlyAlpha16(); }
    else if (action == "zoomNormal") canvas->setZoomLevel("100%");
    else if (action == "zoomInX2") canvas->setZoomLevel(zoomLevelText(zoomInX2Percent(canvas->zoomFactor())));
    else if (action == "zoomOutX2") canvas->setZoomLevel(zoomLevelText(zoomOutX2Percent(canvas->zoomFactor())));
    else return false;
    return true;
  }
};

}  // namespace

void installImageServices() {
  static KeeperImageActions actions;
  ShellServices& services = shellServices();
  services.imageActions = &actions;
  services.eventHandlers.push_back([](TaskCommandHandler& exec) { registerImageEventHandlers(exec); });
}

}  // namespace k5
