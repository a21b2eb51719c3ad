/*
 * Declares the status window, its client canvas with a list and a text control, and the chain of
 * views by which board changes reach the list. The window and its inner ListRows both implement
 * BoardView, with gathered_ between them.
 */
#pragma once
// The control window "Vorn QZ Action Status": it shows the status board.

#include <memory>

#include "core/status.h"
#include "platform/os/loop.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"

namespace k5 {

class main_window_k5;

class ZazControlCanvas : public pf::Canvas {
 public:
  ZazControlCanvas(int id, pf::Window* parent, const pf::Rect& rect);
  ~ZazControlCanvas() override;
  // The canvas owns the control; the pointer is good only as long as the canvas.
  pf::ListBox* listControl() const { return list_.get(); }
  pf::MultiLineEdit* mleControl() const { return mle_.get(); }

 private:
  std::unique_ptr<pf::MultiLineEdit> mle_;
  std::unique_ptr<pf::ListBox> list_;
};

class ZazControlWindow : public pf::Frame, public BoardView {
 public:
  static constexpr int kId = 9950;
  static int defaultId() { return kId; }
  static pf::Rect defaultFramingSpec();
  static std::string defaultTitle() { return "Vorn QZ Action Status"; }

  ZazControlWindow(int id, pf::Window* owner, const pf::Rect& rect, const std::string& title);
  ~ZazControlWindow() override;

  // Must be called once after construction: it shows the window and makes it known to the board.
  void initializePart();
  void doAction(const std::string& action);
  ZazControlCanvas* canvas() const { return canvas_.get(); }

  void clearRows() override;
  void addRow(const std::string& text) override;
  void setRow(int row, const std::string& text) override;
  void removeRow(int row) override;
  void removeRows(const std::vector<int>& rows) override;

 private:
  void init();
  void uninit();
  // The list itself, as the board's changes reach it.
  struct ListRows : BoardView {
    explicit ListRows(ZazControlWindow& w) : window(w) {}
    void clearRows() override;
    void addRow(const std::string& text) override;
    void setRow(int row, const std::string& text) override;
    void removeRow(int row) override;
    void removeRows(const std::vector<int>& rows) override;
    // A plain reference, valid because the ListRows object is a member of that same window.
    ZazControlWindow& window;
  };
  void afterChange(bool wasGathering);
  std::unique_ptr<ZazControlCanvas> canvas_;
  ListRows listRows_{*this};
  // Built on listRows_, so it must be declared after it.
  GatheredBoardView gathered_{listRows_};
  // Its callback uses gathered_; declared later, the timer is destroyed first.
  std::unique_ptr<pf::Timer> gatherTimer_;
  // Set while a pass of the first gathered changes is posted; the flag outlives the window.
  std::shared_ptr<bool> flushPosted_ = std::make_shared<bool>(false);
  std::unique_ptr<pf::Handler> resize_;
  // True between init and uninit, and tells the destructor whether there is anything to undo.
  bool initialized_ = false;
};

}  // namespace k5
