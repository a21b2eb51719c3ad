#pragma once
// The help window: our own HTML pages, shown by help id.

#include <string>

#include "platform/ui/frame.h"

namespace pf {

class HelpWindow : public Frame {
 public:
  HelpWindow(int id, Window* owner, const std::string& title);
  ~HelpWindow() override;

  // Whether the help pages are there; a help window without them shows nothing.
  bool hasPages() const;
  void showContents();
  void showUsing();
  // The page of a help id; the contents when the id has none.
  void showPanel(int helpId);
  std::string currentPage() const;  // the page's name, e.g. "index.html"
  std::string pageTitle() const;

 private:
  void showPage(const std::string& name);
  std::string page_;
};

}  // namespace pf
