#pragma once
// What the database selector does, apart from its window: the answer to a typed folder (an existing
// database, a new one, or neither), the connect of its action button, and the texts it shows. The
// texts last shown or entered outlive the dialog (selectorState()), so the next one opens with them.

#include <string>
#include <string_view>

namespace k5 {

class ZazOptions;

struct SelectorState {
  std::string path, description, iconPath, countText, connectionsText;
  int mode = 1;  // 0: the folder holds a database; 1: it does not (or nothing was typed)
};
SelectorState& selectorState();

inline constexpr const char* kSelectText = "Select and Connect";
inline constexpr const char* kCreateText = "Create and Connect";
inline constexpr const char* kUpdateText = "Update Info";
inline constexpr const char* kLocalConnections = "0 (local database)";
inline constexpr const char* kNotApplicable = "N/A";
inline constexpr const char* kUnknown = "Unkown";
// The icon folder is stored in a 256-byte field with its terminator: a longer name would be cut into
// another folder's name, so it is refused.
inline constexpr std::size_t kMaxIconFolder = 255;

// A typed folder as the selector uses it: a trailing '/' dropped ("/" stays) and a relative folder
// made absolute from the working folder, so that the probe, the connect and "startupDB" all name
// the same folder. "" stays "".
std::string selectorFolder(std::string_view typed);

// What the dialog shows after a change of the path or the icon folder field.
struct SelectorView {
  int mode = 1;
  bool refused = false;
  bool buttonEnabled = false;
  std::string buttonText;
  // An existing database while the path field shows: its description and icon folder go into the
  // read-only texts (shown) and the entry fields (hidden), and the connections are set.
  bool showExisting = false;
  // A new database (or refused input): the read-only texts are emptied and hidden, the entry fields
  // shown, connections and count "N/A".
  bool showEntries = false;
  std::string description, iconPath, countText, connectionsText;
  // Why "Create and Connect" cannot be pressed for what was typed; "" when it can, or when no path
  // is typed yet. The dialog shows it in the connections row.
  std::string reason;
};

// The selector's answer to the typed path and icon folder (onName). It probes the folders for a new
// database without leaving a file behind, and keeps the mode in selectorState().
SelectorView selectorOnName(std::string_view pathText, std::string_view iconText, bool pathFieldShowing);

// What be(0) fills in: the connected database's folder, description, icon folder and count. Without
// one the buffers keep what was shown last.
void selectorShowConnected(SelectorState& state);

struct SelectorRequest {
  std::string pathText, description, iconPath;
  bool autoConnect = true;
};
// The action button (onOK): the connected database (if any) is flushed and closed, the folder's is
// connected, takes the description and icon folder, is flushed, and "startupDB" follows the check
// box, written at once. False when it could not be connected: the reason was shown, nothing is
// connected, the settings are unchanged, and the dialog stays open.
bool selectorOnOK(const SelectorRequest& request, ZazOptions* options);

}  // namespace k5
