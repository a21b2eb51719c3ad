#pragma once
// The six panels of the options window. Each is a 640 × 512 canvas of which the window shows the
// lower-left 520 × 378; its constructor builds its controls and reads the settings store into them
// (storing the defaults of missing keys), and "getValues" writes them back. What they show and store
// is options_panels.h; these classes only move it between the store and the controls.

#include <memory>
#include <string>
#include <vector>

#include "options/options_panels.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"

namespace k5 {

class ZazOptionsPanel : public pf::Canvas {
 public:
  static constexpr pf::Size kSize{640, 512};
  static constexpr pf::Colour kBackground{204, 204, 204};  // pale grey

  ~ZazOptionsPanel() override;
  // Enables the notifications of the panel and its controls and notifies the panel's ready id.
  void initializePart();
  // "getValues" stores what the controls show; any other name does nothing.
  void doAction(const std::string& name);
  const std::string& panelName() const { return name_; }
  const std::vector<std::unique_ptr<pf::Window>>& controls() const { return controls_; }

 protected:
  // A hidden panel in the font "WarpSans Bold" 9; its controls' ids count on from its id + 10.
  ZazOptionsPanel(int id, pf::Window* parent, pf::Window* owner, const pf::Rect& rect, std::string name);
  virtual void getValues() = 0;

  template <class Control, class... Args>
  Control* add(Args&&... args) {
    auto control = std::make_unique<Control>(nextId_++, this, std::forward<Args>(args)...);
    Control* raw = control.get();
    controls_.push_back(std::move(control));
    return raw;
  }
  pf::StaticText* label(const pf::Rect& rect, const std::string& text, pf::Align align = pf::Align::Left);
  pf::StaticText* note(const pf::Rect& rect, const std::string& text, int points);
  // A list-only combination box whose entry sits at y (as high as the rows beside it) with its entries.
  pf::ComboBox* list(int x, int y, int width, const std::vector<std::string>& entries, int chosen);
  pf::EntryField* entry(const pf::Rect& rect, int limit = 0);

 private:
  std::string name_;
  int nextId_;
  std::vector<std::unique_ptr<pf::Window>> controls_;
};

class ZazOptionsCanvasGeneral : public ZazOptionsPanel {
 public:
  ZazOptionsCanvasGeneral(int id, pf::Window* parent, pf::Window* owner, const pf::Rect& rect);
  GeneralPanel::Shown shown() const;
  void show(const GeneralPanel::Shown& s);
  pf::CheckBox *drag, *drop, *windowEdge, *imageEdge, *dismiss;
  pf::EntryField *objects, *scripts, *images, *animations;
  pf::StaticText* pathsNote;
  pf::SpinButton* time;

 private:
  void getValues() override;
};

class ZazOptionsCanvasGeneral2 : public ZazOptionsPanel {
 public:
  ZazOptionsCanvasGeneral2(int id, pf::Window* parent, pf::Window* owner, const pf::Rect& rect);
  General2Panel::Shown shown() const;
  void show(const General2Panel::Shown& s);
  pf::ComboBox *interpolation, *conversion;
  pf::SpinButton* origin;

 private:
  void getValues() override;
};

class ZazOptionsCanvasHelp : public ZazOptionsPanel {
 public:
  ZazOptionsCanvasHelp(int id, pf::Window* parent, pf::Window* owner, const pf::Rect& rect);
  HelpPanel::Shown shown() const;
  void show(const HelpPanel::Shown& s);
  pf::ComboBox *mainButtons, *infoArea, *editorButtons, *bubble;

 private:
  void getValues() override;
};

class ZazOptionsCanvasImportExport : public ZazOptionsPanel {
 public:
  ZazOptionsCanvasImportExport(int id, pf::Window* parent, pf::Window* owner, const pf::Rect& rect);
  ImportExportPanel::Shown shown() const;
  void show(const ImportExportPanel::Shown& s);
  pf::CheckBox *jpeg12, *jpegHuffman, *ljpegHuffman, *secondaryLoad, *transparency;
  pf::ComboBox* alpha;

 private:
  void getValues() override;
};

class ZazOptionsCanvasDatabase : public ZazOptionsPanel {
 public:
  ZazOptionsCanvasDatabase(int id, pf::Window* parent, pf::Window* owner, const pf::Rect& rect);
  DatabasePanel::Shown shown() const;
  void show(const DatabasePanel::Shown& s);
  pf::SpinButton *cacheSize, *browserSize;

 private:
  void getValues() override;
};

class ZazOptionsCanvasUndo : public ZazOptionsPanel {
 public:
  ZazOptionsCanvasUndo(int id, pf::Window* parent, pf::Window* owner, const pf::Rect& rect);
  UndoPanel::Shown shown() const;
  void show(const UndoPanel::Shown& s);
  pf::EntryField *minimum, *maximum, *memory;
  pf::CheckBox* compress;

 private:
  void getValues() override;
};

}  // namespace k5
