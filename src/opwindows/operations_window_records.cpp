// The operation window in objects files: its record written at collapse and read back at resurrect.
#include "core/library.h"
#include "core/master.h"
#include "core/status.h"
#include "display/canvas/image_view_canvas.h"
#include "image/image_keeper.h"
#include "opwindows/control_values.h"
#include "opwindows/operation_window_record.h"
#include "opwindows/operations_window.h"
#include "platform/ui/controls.h"
#include "platform/ui/slider.h"
#include "shell/main_window_k5.h"
#include "shell/window_utils.h"

namespace k5 {

namespace {

// Drops the text when there is no status board, so the callers need no check of their own.
void note(const std::string& text) {
  if (_forsoka) _forsoka->message(text);
}

// The text follows the control's class: a ticked check box gives "1", a slider at tick 37 gives
// "37". setFromText tests the same classes, so a control kind added here needs its branch there
// too.
std::string valueText(pf::Window& control) {
  if (auto* box = dynamic_cast<pf::CheckBox*>(&control)) return box->isSelected() ? "1" : "0";
  if (auto* button = dynamic_cast<pf::RadioButton*>(&control)) return button->isSelected() ? "1" : "0";
  if (auto* slider = dynamic_cast<pf::Slider*>(&control)) return std::to_string(slider->armTick());
  if (auto* combo = dynamic_cast<pf::ComboBox*>(&control)) return std::to_string(combo->selectedIndex());
  return control.text();  // entry fields and spin buttons
}

// A value read back, brought onto its control; an empty text is 0, unselected or empty.
void setFromText(pf::Window& control, const std::string& text) {
  if (auto* box = dynamic_cast<pf::CheckBox*>(&control)) {
    box->select(storedSelection(text));
  } else if (auto* button = dynamic_cast<pf::RadioButton*>(&control)) {
    button->select(storedSelection(text));
  } else if (auto* slider = dynamic_cast<pf::Slider*>(&control)) {
    slider->setArmTick(storedTick(text, slider->tickCount()));
  } else if (auto* combo = dynamic_cast<pf::ComboBox*>(&control)) {
    // An empty combo box has no index to select and stays as it is.
    if (combo->count() > 0) combo->select(storedIndex(text, combo->count()));
  } else if (auto* spin = dynamic_cast<pf::SpinButton*>(&control)) {
    spin->setText(text);
  } else if (auto* field = dynamic_cast<pf::EntryField*>(&control)) {
    field->setText(text);
  }
}

}  // namespace

// The order is window block, control block, source, destination, parameter canvas. loadAt reads in
// the same order, so a change here needs the same change there.
int ZazOperationsWindow::saveAt(std::FILE* file) {
  if (!file || !_library) return 0;
  const pf::Rect at = rect();
  ChunkError error = writeOperationWindowBlock(file, {kind_, at.x, at.y, at.width, at.height});
  std::vector<ControlRecordValue> values;
  for (auto [row, control] : rowControls())
    if (row->diskTag) values.push_back({row->diskTag, valueText(*control)});
  // Written only after a good window block, so the first error is the one reported.
  if (error == ChunkError::None) error = writeControlBlock(file, values);
  if (error != ChunkError::None) {
    note(operationRecordErrorText(error));
    return 0;
  }
  // From here a failure does not stop the rest: results 1, 0, 1 still write all three parts and
  // return 0.
  int whole = source_->saveAt(file);
  whole &= destination_->saveAt(file);
  if (canvas_) whole &= canvas_->saveAt(file);
  return whole;
}

int ZazOperationsWindow::loadAt(std::FILE* file) {
  OperationWindowBlockRead block;
  ChunkError error = ChunkError::None;
  const OperationRecordResult read = readOperationWindowBlock(file, block, &error);
  // A refused block returns before be, so the window stays without an operation.
  if (read == OperationRecordResult::Refused) return 0;
  // The stored lower-left corner with the window's own size: be sizes it next.
  const pf::Point here = position();
  // Each coordinate falls back by itself: a stored x of 120 without a y moves the window to 120
  // and its present y.
  move({block.x.value_or(here.x), block.y.value_or(here.y)});
  // Must come before the control block is read, since the kind's rows make the controls that
  // rowControls lists below.
  be(block.kind);
  if (read == OperationRecordResult::Damaged) {
    note(operationRecordErrorText(error));
    return 0;
  }

  std::vector<ControlRecordValue> values;
  std::vector<pf::Window*> controls;
  for (auto [row, control] : rowControls())
    if (row->diskTag) {
      // The tag goes in with an empty text for readControlBlock to fill; values[i] and controls[i]
      // stay a pair.
      values.push_back({row->diskTag, {}});
      controls.push_back(control);
    }
  const OperationRecordResult valuesRead = readControlBlock(file, values, &error);
  if (valuesRead != OperationRecordResult::Read) {
    // Without its control block the window keeps the values be gave it.
    note(valuesRead == OperationRecordResult::Damaged ? operationRecordErrorText(error)
                                                      : operationRecordErrorText(ChunkError::EndOfFile));
    return 0;
  }
  // Reached only after the whole block was read, so a damaged one changes no control.
  for (std::size_t i = 0; i < values.size(); ++i) setFromText(*controls[i], values[i].text);

  // Unlike saving, loading stops at the first failure, because the next record's start is then
  // unknown.
  if (!source_->loadAt(file) || !destination_->loadAt(file)) return 0;
  if (canvas_ && !canvas_->loadAt(file)) return 0;
  return 1;
}

int saveOperationsWindowsAt(std::FILE* file) {
  if (!_library) return 1;
  std::vector<void*> windows = _library->items("operationsWindow");
  if (windows.empty()) return 1;
  note("Collapsing OperationsWindow.");
  int whole = 1;
  // The registry lists the newest first: windows opened A, B, C come as C, B, A and are written A,
  // B, C.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) whole &= static_cast<ZazOperationsWindow*>(*it)->saveAt(file);
  return whole;
}

ZazOperationsWindow* resurrectOperationsWindow(std::FILE* file, bool* whole) {
  // Set first, so that the null return reports false as well.
  if (whole) *whole = false;
  if (!file || peekRecordKind(file) != "OPW_") return nullptr;
  note("Resurrect OperationsWindow.");
  auto* w = new ZazOperationsWindow(ZazOperationsWindow::kDefaultId, _master_owner,
                                    ZazOperationsWindow::defaultFramingSpec(), ZazOperationsWindow::defaultTitle());
  w->enableNotification();
  w->initializePart();
  w->setAutoDelete(true);
  // loadAt calls be, so the parts must have been initialized above.
  const int read = w->loadAt(file);
  if (whole) *whole = read != 0;
  // A record cut short leaves the images read before the damage with nobody to show them.
  if (!read && _library)
    for (void* item : _library->items("imageKeeper"))
      if (image_keeper* k = keeperReadFrom(file, item); k && k->numberOfUsers() == 0) image_keeper::release(k);
  // Placing waits for loadAt, where be gives the frame its size.
  placeWindow(w);
  w->show();
  return w;
}

}  // namespace k5
