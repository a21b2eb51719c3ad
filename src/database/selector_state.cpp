#include "database/selector_state.h"

#include "core/master.h"
#include "core/options.h"
#include "core/paths.h"
#include "core/shell_links.h"
#include "core/status.h"
#include "database/database.h"
#include "database/info_file.h"
#include "platform/os/files.h"

namespace k5 {

SelectorState& selectorState() {
  static SelectorState state;
  return state;
}

std::string selectorFolder(std::string_view typed) {
  std::string folder(typed);
  if (folder.empty()) return folder;
  if (folder.front() != '/') folder = fullName(pf::currentFolder(), folder);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

namespace {

// Why no file can be made in a folder for a new database; "" when one can.
std::string whyNoFileIn(const std::string& folder, const char* role) {
  if (pf::isFolder(folder)) return pf::canCreateFileIn(folder) ? "" : std::string("No file can be made in the ") + role + " " + folder + ".";
  if (pf::fileExists(folder)) return folder + " is not a folder.";
  return std::string("The ") + role + " " + folder + " does not exist.";
}

std::string whyNotCreated(const std::string& path, const std::string& icon) {
  if (icon.size() > kMaxIconFolder) return "The icon folder's name is longer than 255 bytes.";
  if (std::string why = whyNoFileIn(path, "database folder"); !why.empty()) return why;
  if (icon.empty()) return "Name a folder for the icons.";
  return whyNoFileIn(icon, "icon folder");
}

}  // namespace

SelectorView selectorOnName(std::string_view pathText, std::string_view iconText, bool pathFieldShowing) {
  SelectorView v;
  std::string path = selectorFolder(pathText), icon = selectorFolder(iconText);
  v.refused = path.empty() || icon.size() > kMaxIconFolder;
  std::string infoPath = fullName(path, "info.dat");
  if (!v.refused && pf::fileExists(infoPath) && !pf::isFolder(infoPath)) {
    v.mode = 0;
    v.buttonEnabled = true;
    v.buttonText = kSelectText;
    auto info = readDatabaseInfo(infoPath);
    if (info && info->complete) {
      v.description = info->description;
      v.iconPath = info->iconPath;
      v.countText = std::to_string(info->fileCount);
    } else {
      v.description = v.iconPath = v.countText = kUnknown;
    }
    if (pathFieldShowing) {
      v.showExisting = true;
      v.connectionsText = kLocalConnections;
    }
  } else {
    v.mode = 1;
    if (icon.empty()) v.refused = true;
    v.buttonText = kCreateText;
    v.showEntries = true;
    v.countText = v.connectionsText = kNotApplicable;
    // Probes that never open an existing file: a user's qz.tmp stays as it is.
    if (!path.empty()) v.reason = whyNotCreated(path, icon);
    v.buttonEnabled = !v.refused && v.reason.empty();
  }
  selectorState().mode = v.mode;
  return v;
}

void selectorShowConnected(SelectorState& state) {
  ZazDatabase* db = connectedDatabase();
  if (!db) return;
  state.path = db->folder();
  state.description = db->description();
  state.iconPath = db->iconPath();
  state.countText = std::to_string(db->fileCount());
  state.connectionsText = kLocalConnections;
}

bool selectorOnOK(const SelectorRequest& request, ZazOptions* options) {
  SelectorState& state = selectorState();
  std::string folder = selectorFolder(request.pathText);
  std::string icon = selectorFolder(request.iconPath);
  state.path = folder;
  if (folder.empty()) return false;
  if (icon.size() > kMaxIconFolder) {
    showUserMessage("Vorn K5 Database", "The icon folder's name is longer than 255 bytes:\n" + icon);
    return false;
  }
  disconnectDatabase();
  bool connected = connectDatabase(folder);
  if (_master) _master->doAction("miDatabaseSet");
  ZazDatabase* db = connected ? connectedDatabase() : nullptr;
  if (!db) return false;

  state.description = request.description;
  db->setDescription(request.description);
  state.iconPath = icon;
  db->setIconPath(icon);
  reportFlushFailures(db->flushData());
  if (options) {
    // A folder the settings file cannot bring back as it is (too long, or with a '`', which reads
    // back as a blank) would connect another folder at the next start.
    bool storable = folder.size() <= ZazOptions::kMaxValue && folder.find('`') == std::string::npos;
    if (request.autoConnect && storable) {
      options->set("startupDB", folder);
    } else {
      options->del("startupDB");
      if (request.autoConnect && _forsoka)
        _forsoka->message("The database folder's name cannot be kept for the next start: " + folder);
    }
    options->flush();
  }
  return true;
}

}  // namespace k5
