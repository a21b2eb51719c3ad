#pragma once
// The main window with the editor and the options' windows plugged in as the program plugs them, in
// a folder of its own, for the new-image window and the image-modified dialog.

#include <memory>
#include <string>
#include <vector>

#include "core/options.h"
#include "display/editor/editor_fixture.h"
#include "options/image_modified_dialog.h"
#include "options/new_window.h"
#include "options/options_services.h"
#include "platform/ui/frame.h"
#include "platform/ui/menu.h"
#include "support/temp_dir.h"

namespace k5test {

class NewImageFixture : public k5::test::EditorFixture {
 protected:
  void SetUp() override {
    k5::installOptionsWindows();
    EditorFixture::SetUp();
  }
  void TearDown() override {
    // The dialogs and windows left open go before the main window.
    for (pf::Frame* f : pf::Frame::frames())
      if (dynamic_cast<k5::ZazDialog*>(f) || dynamic_cast<k5::ZazNewWindow*>(f)) delete f;
    EditorFixture::TearDown();
  }
  template <class W>
  std::vector<W*> open() {
    std::vector<W*> out;
    for (pf::Frame* f : pf::Frame::frames())
      if (auto* w = dynamic_cast<W*>(f)) out.push_back(w);
    return out;
  }
  // Set once the frame is deleted.
  static std::shared_ptr<bool> watch(pf::Frame* f) {
    auto destroyed = std::make_shared<bool>(false);
    f->setDestroyedCallback([destroyed] { *destroyed = true; });
    return destroyed;
  }
  static bool until(const std::shared_ptr<bool>& flag) { return pf::test::pump([&flag] { return *flag; }, 3000); }
  std::string setting(const std::string& key) { return k5::_options ? k5::_options->get(key, "") : ""; }

  TempDir dir{true};
};

}  // namespace k5test
