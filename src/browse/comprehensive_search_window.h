#pragma once
// The comprehensive search "Vorn QZ Comprehensive Search": attribute boxes (required, excluded or
// indifferent), a file-set expression and a description pattern find images of the connected
// database; two sides and two stacks of saved lists combine the results. At most one is open
// (_LatchedComprehensiveSearch, which the attribute editor tells to "refresh"). The logic is
// SearchSides and searchList (search_logic.h); its actions run in order on a worker
// (ComprehensiveSearchJobs, search_jobs.h).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browse/search_columns.h"
#include "browse/search_jobs.h"
#include "browse/search_logic.h"
#include "database/windows/database_attributes.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"
#include "platform/ui/viewport.h"

namespace k5 {

class ZazComprehensiveSearch : public pf::Frame, public ComprehensiveSearchLink {
 public:
  static constexpr int kClientId = 32776;
  static int defaultId() { return 8400; }
  static std::string defaultTitle() { return "Vorn QZ Comprehensive Search"; }
  static pf::Rect defaultFramingSpec();

  ZazComprehensiveSearch(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title);
  ~ZazComprehensiveSearch() override;
  virtual void initializePart();
  // The buttons' actions, "refresh" and "itemChanged"; any other name does nothing.
  void doAction(const std::string& name) override;
  // The open window, null when none.
  static ZazComprehensiveSearch* latched();
  // The action of a push button's id; false for any other id.
  bool onCommand(int id);

  // The sides between jobs; null while a job holds them.
  const SearchSides* sides() const { return jobs_.sides(); }
  // Jobs sent and not yet shown (the actions waiting for them come after).
  int pendingSearches() const { return jobs_.pending(); }
  // Drops the waiting actions and every result not yet shown (a disconnect, before the close).
  void cancelJobs();
  const std::vector<std::unique_ptr<pf::CheckBox>>& boxes() const { return boxes_; }
  pf::EntryField& expression() { return *expression_; }
  pf::EntryField& description() { return *description_; }
  pf::CheckBox& f14Box() { return *f14_; }
  pf::ComboBox& itemBox() { return *items_; }
  pf::Viewport& viewport() { return *viewport_; }
  pf::Window* control(int id);
  const std::optional<SearchColumnTable>& columns() const { return iAdvanced_; }

 private:
  void init();
  void uninit();
  void refresh();
  ComprehensiveSearchJobs::Search prepareSearch();
  void showSides();

  std::unique_ptr<pf::Canvas> client_;
  std::unique_ptr<pf::GroupBox> attributesGroup_, patternGroup_, descriptionGroup_;
  std::unique_ptr<pf::Viewport> viewport_;
  std::unique_ptr<pf::OutlineBox> outline_;
  std::unique_ptr<pf::EntryField> expression_, description_, value1_, value2_;
  std::unique_ptr<pf::CheckBox> f14_;
  std::unique_ptr<pf::ComboBox> items_;
  std::vector<std::unique_ptr<pf::StaticText>> texts_;
  pf::StaticText* leftCounter_ = nullptr;
  pf::StaticText* rightCounter_ = nullptr;
  std::vector<std::unique_ptr<pf::PushButton>> buttons_;  // in the order of kSearchButtonSpecs
  std::vector<std::unique_ptr<pf::CheckBox>> boxes_;
  std::unique_ptr<pf::CommandHandler> commands_;
  std::optional<SearchColumnTable> iAdvanced_;
  ComprehensiveSearchJobs jobs_;  // last: retired first when the window goes
};

}  // namespace k5
