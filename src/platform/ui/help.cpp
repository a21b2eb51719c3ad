#include "platform/ui/help.h"

#include <QFile>
#include <QTextBrowser>
#include <QUrl>

#include "platform/ui/canvas.h"

namespace pf {

namespace {

const char* kPages = ":/k5/help/";

class HelpBrowser : public Window {
 public:
  explicit HelpBrowser(Window* parent) : Window(0, parent, new QTextBrowser(parent->native())) {
    auto* browser = static_cast<QTextBrowser*>(native());
    browser->setSearchPaths({QString(kPages)});
    browser->setOpenExternalLinks(false);
  }
  QTextBrowser* browser() const { return static_cast<QTextBrowser*>(native()); }
};

HelpBrowser* browserOf(const Frame& frame) { return static_cast<HelpBrowser*>(frame.client()); }

}  // namespace

HelpWindow::HelpWindow(int id, Window* owner, const std::string& title) : Frame(id, owner, {60, 60, 560, 480}, title) {
  setClient(new HelpBrowser(this));
}

HelpWindow::~HelpWindow() { delete client(); }

bool HelpWindow::hasPages() const { return QFile::exists(QString(kPages) + "index.html"); }

void HelpWindow::showPage(const std::string& name) {
  page_ = name;
  browserOf(*this)->browser()->setSource(QUrl(QString("qrc") + kPages + QString::fromStdString(name)));
  show();
  raise();
}

void HelpWindow::showContents() { showPage("index.html"); }
void HelpWindow::showUsing() { showPage("using.html"); }

void HelpWindow::showPanel(int helpId) {
  std::string name = "panel" + std::to_string(helpId) + ".html";
  showPage(QFile::exists(QString(kPages) + QString::fromStdString(name)) ? name : "index.html");
}

std::string HelpWindow::currentPage() const { return page_; }

std::string HelpWindow::pageTitle() const { return browserOf(*this)->browser()->documentTitle().toStdString(); }

}  // namespace pf
