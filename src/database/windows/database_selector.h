#pragma once
// The database selector: connects a database folder, creates a new one, or edits the description and
// icon folder of the connected one. Mode 1 (Database > Connect...) chooses a folder; mode 0
// (Database > Information...) shows the connected database. The logic is the selector's of the
// database (selector_state.h); this frame shows its answers. It deletes itself when closed.

#include <memory>
#include <string>

#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"

namespace k5 {

class ZazDatabaseSelector : public pf::Frame {
 public:
  static constexpr int kClientId = 32776;
  static int defaultId() { return 4600; }
  static pf::Rect defaultFramingSpec();
  static std::string defaultTitle() { return "Vorn QZ Database Selector"; }

  ZazDatabaseSelector(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title);
  ~ZazDatabaseSelector() override;

  // 1: choose a folder; 0: the connected database. Fills the dialog, places and shows it.
  void be(int mode);
  // A change of the path or the icon folder field.
  virtual void onName();
  // The action button: connects, and closes the dialog when that worked.
  virtual void onOK();

  // The control with an id of the table (4600 to 4616), or null.
  pf::Window* control(int id);

 private:
  void init();
  void requestClose();

  std::unique_ptr<pf::Canvas> client_;
  std::unique_ptr<pf::GroupBox> group_;
  std::unique_ptr<pf::StaticText> pathLabel_, connectionsLabel_, filesLabel_, iconsLabel_, descriptionLabel_;
  std::unique_ptr<pf::StaticText> name_, count_, connections_, icons_, description_;
  std::unique_ptr<pf::EntryField> path_, descriptionField_, iconField_;
  std::unique_ptr<pf::PushButton> ok_, cancel_;
  std::unique_ptr<pf::CheckBox> autoConnect_;
  bool pathShowing_ = false;
  bool filling_ = false;  // the dialog sets its own fields: their change notifications are not edits
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Puts "databaseConnect" and "databaseInformation" into the main window's windows.
void installDatabaseSelector();

}  // namespace k5
