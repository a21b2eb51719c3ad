#pragma once
// What the application shell needs of subsystems that are built after it: the current editor
// window, its canvas and image, the database, and the windows and singletons of later subsystems.
// Each subsystem plugs its part in (shellServices()); until it does, the shell runs without it and
// says so on the status board.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/ticker.h"
#include "platform/gfx/geometry.h"

namespace pf {
class Window;
}

namespace k5 {

// The pixel planes of an image as the shell reads them (the image's own buffers, not copies).
// Rows are stored bottom-up; palette is planar (256 reds, then 256 greens, then 256 blues).
struct ImagePlanes {
  int width = 0, height = 0;
  const std::uint8_t* raw8 = nullptr;
  const std::uint8_t* raw24 = nullptr;   // red, green, blue
  const std::uint16_t* raw48 = nullptr;  // red, green, blue
  const std::uint8_t* alpha8 = nullptr;
  const std::uint16_t* alpha16 = nullptr;
  const std::uint8_t* palette = nullptr;  // 768 bytes, or null
  bool hasColour() const { return raw8 || raw24 || raw48; }
};

// An image keeper as the main window's actions see it.
class ImageLink {
 public:
  virtual ~ImageLink() = default;
  virtual std::string fileName() const = 0;
  virtual void setFileName(const std::string& name) = 0;
  // The name the image's windows show in their titles.
  virtual void setImageName(const std::string& name) { (void)name; }
  virtual std::string fileFormatName() const = 0;
  virtual ImagePlanes planes() const = 0;
  // Saves the image to its file in its format in the background.
  virtual void save() = 0;
};

// The image canvas of an editor window (or of the info bar's tiny views).
class CanvasLink {
 public:
  virtual ~CanvasLink() = default;
  virtual ImageLink* imageKeeper() = 0;
  virtual void doAction(const std::string& action) = 0;
  virtual void showImage(int flag) = 0;
  // The zoom factor (1.0 shows the image at 100 %) and the zoom level as the canvas takes it ("200%\n").
  virtual double zoomFactor() const { return 1.0; }
  virtual void setZoomLevel(const std::string&) {}
};

// One of the info bar's two small views (the current image, its opacity), made by the display.
class InfoBarView {
 public:
  virtual ~InfoBarView() = default;
  virtual pf::Window& window() = 0;
  // The image shown; null shows the placeholder.
  virtual void setImageKeeper(ImageLink* image) = 0;
  virtual ImageLink* imageKeeper() = 0;
  // "showImage" shows the picture, "showAlpha" the opacity.
  virtual void doAction(const std::string& action) = 0;
  virtual void showImage(int flag) = 0;
};

// An editor window as the main window sees it.
class EditorLink {
 public:
  virtual ~EditorLink() = default;
  virtual CanvasLink* canvas() = 0;
  virtual void doAction(const std::string& action) = 0;
  virtual bool undoAvailable() const = 0;
  // The one-shot commands by number: 17 crops to the rubber band.
  virtual void doDrawAction(int number) { (void)number; }
};

// The connected image database. Whoever connects one sets _db; the main window flushes and closes it
// (deletes it) on "databaseDisconnect" and at shut-down.
class DatabaseLink {
 public:
  virtual ~DatabaseLink() = default;
  // Writes every database file; the names of those that could not be written.
  virtual std::vector<std::string> flushData() = 0;
  virtual long fileCount() const = 0;
  virtual void setNumBits(long bits) = 0;
  // Takes the database out of the program's globals, waiting for the workers that use it; none
  // reaches it through them afterwards. The caller then flushes it and deletes it.
  virtual void withdraw() {}
};
extern DatabaseLink* _db;
// The one way in and out of a database: at start (the setting "startupDB"), Database > Disconnect and
// the database selector. connectDatabase makes the folder's database _db (false, with the reason
// shown to the user, when it cannot be connected); disconnectDatabase withdraws, flushes and deletes
// it. Neither touches the menus: the caller sends "miDatabaseSet".
bool connectDatabase(const std::string& folder);
void disconnectDatabase();
// Tells the user which database files a flush could not write (nothing when none failed).
void reportFlushFailures(const std::vector<std::string>& failed);

// The colour selector while it is open: the main window's colour window.
class ColourWindowLink {
 public:
  virtual ~ColourWindowLink() = default;
  virtual void setImageKeeper(ImageLink* image) = 0;
  virtual void setPenNumber(int pen) = 0;
  virtual void drawColorCanvas(int x0, int y0, int x1, int y1) = 0;
};

// Resampling chosen by the setting "interpolation": 1 nearest neighbour, 2 smoothing.
extern int _interpolation;
// The canvases' way of merging layers, from the setting "mergeMode".
extern int _mergeMode;
// Mask-editing mode, toggled by the main window's "mask": the drawing tools edit the selection mask
// instead of the image, and painting is not clipped by it.
extern std::atomic<bool> _maskOn;
// Set when the program is shutting down; the database's file manager reads it.
extern int lastDb;

// The welcome window, while it exists.
class WelcomeLink : public TickListener {};

struct WindowRequest {
  int id = 0;                  // the window class's fixed id
  EditorLink* editor = nullptr;  // the current editor window, when the action needs one
};

// The image actions whose logic is the image model's: the depth and opacity conversions and "1bit"
// ("1bit" takes the grey level of a palette colour), and the zoom steps. run returns false for a
// name it does not know.
class ImageActions {
 public:
  virtual ~ImageActions() = default;
  virtual bool run(const std::string& action, EditorLink& editor) = 0;
};

class TaskCommandHandler;

struct ShellServices {
  // Subsystems that handle events put their handlers in when the main window makes the task handler.
  std::vector<std::function<void(TaskCommandHandler&)>> eventHandlers;
  // Windows opened by main-window actions, by action name.
  std::map<std::string, std::function<void(const WindowRequest&)>> windows;
  // The operation window for an operation name; its result is openDialog's.
  std::function<int(const std::string& operation)> openOperationsWindow;
  // The operation name of a script's window class name (empty when none).
  std::function<std::string(const std::string& className)> operationForScriptClass;
  ImageActions* imageActions = nullptr;
  // The info bar's small views: a thumbnail cell of the id at the rectangle in the parent.
  std::function<std::unique_ptr<InfoBarView>(int id, pf::Window* parent, const pf::Rect& rect)> makeInfoBarView;
  // The save-format dialog for a copy of the image.
  std::function<void(ImageLink& image)> saveFormatDialog;
  // The image-modified dialog: it takes the clone.
  std::function<void(std::shared_ptr<ImageLink> clone, const std::string& line1, const std::string& line2,
                     const std::string& action)>
      imageModifiedDialog;

  // Program-wide objects of later subsystems, made by the main window's start and deleted at its
  // end (the deleter and transferer queues, the colour manager).
  std::function<std::shared_ptr<void>()> makeDeleter, makeTransferer, makeColorManager;
  std::function<std::unique_ptr<WelcomeLink>()> makeWelcomeWindow;
  std::function<std::unique_ptr<DatabaseLink>(const std::string& folder)> openDatabase;
  // Run before the connected database is flushed and closed (disconnectDatabase, the shut-down):
  // windows that edit it write what they hold and close.
  std::vector<std::function<void()>> beforeDatabaseClose;
  // Run by the main window's first tick, once its event loop runs (the database's repair window
  // closes there).
  std::vector<std::function<void()>> firstTickHooks;

  // Objects files.
  std::function<void(const std::string& file)> resurrect;
  std::function<void(const std::string& file)> collapseAs;
  // The editor window alone (Collapse Image).
  std::function<void(const std::string& file, EditorLink& editor)> collapseEditor;
  std::function<void()> killAll;
};

ShellServices& shellServices();

// The text the status board shows for something that is not built yet.
std::string notBuiltText(const std::string& what);

}  // namespace k5
