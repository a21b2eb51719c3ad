#pragma once
// The records and handlers of the events that reach windows of later subsystems: icon-view scans,
// the chooser's rule table, canvases, scripts and closing an edited image. The windows are reached
// through the small interfaces below, which those subsystems implement.
//
// The events of loads, saves, thumbnails, operations and painting (5000 to 5008, 5012, 5013, 5018,
// 5666) carry the image model's records and are handled by the image model alone: the image chooser
// accepts an image by posting 5008, the slideshow by posting 5018, each with a load record
// (AsyncLoadData) holding the image's cloned keeper.

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "core/master.h"
#include "core/shell_links.h"

namespace k5 {

class TaskCommandHandler;

// 5009, 5010: an icon view's scan thread reports. Lists and listings are the scanner's own types;
// the records own them until the view takes them.
class IconViewLink {
 public:
  virtual ~IconViewLink() = default;
  virtual void setContent(std::shared_ptr<void> list) = 0;
  virtual void refreshContents(int flag) = 0;
  virtual void setInfoText(const std::string& text) = 0;
};
struct ScanResultEvent : EventRecord {  // 5009
  std::shared_ptr<void> list;
  int flag = 0;
  IconViewLink* view = nullptr;
  std::string text;
};
struct ScanDoneEvent : EventRecord {  // 5010
  std::shared_ptr<void> directory;  // the listing of a physical scan, or null
  std::string path;
  int negated = 0;
  IconViewLink* view = nullptr;
};

// 5014, 5015: the chooser's rules window grows or shrinks its table.
class ActionWindowLink {
 public:
  virtual ~ActionWindowLink() = default;
  virtual void doAction(const std::string& action) = 0;
};
struct RulesEvent : EventRecord {
  ActionWindowLink* window = nullptr;
};

// 5020: a canvas shows its image again. The record holds a handle that dies with the canvas, so a
// canvas closed before the event is handled is not drawn.
struct CanvasEvent : EventRecord {
  std::weak_ptr<CanvasLink> canvas;
};

// 5026: a script's method call, run on the presentation thread. The script thread waits on the
// answer: the method's result, given once no task of the application runs any more (so a load the
// call started has ended), or nothing when its run was retired meanwhile. A record dropped
// unanswered breaks the promise, which wakes the waiter too.
using ScriptAnswer = std::promise<std::optional<std::int32_t>>;
struct ScriptCallEvent : EventRecord {
  std::function<std::int32_t()> method;
  std::shared_ptr<ScriptAnswer> answer = std::make_shared<ScriptAnswer>();
};

// 5027: a script run ended.
class ScriptWindowLink {
 public:
  virtual ~ScriptWindowLink() = default;
  virtual void doneExecute(const std::string& result) = 0;
};
struct ScriptEndedEvent : EventRecord {
  ScriptWindowLink* window = nullptr;
  std::string result;
};

// 5028, 5029: a script's `new` of a window (an action name) or of an operation window (a script
// class name). done is set true once the window is made and no task runs, false when the run was retired.
struct ScriptNewEvent : EventRecord {
  std::string name;
  std::string className;
  std::optional<std::string> objectName;
  std::shared_ptr<std::promise<bool>> done = std::make_shared<std::promise<bool>>();
};

// 5037: an editor closed on a changed image; the record holds a clone of it.
struct ImageModifiedEvent : EventRecord {
  std::shared_ptr<ImageLink> clone;
};

// Puts the handlers of these events into the task handler.
void installShellEventHandlers(TaskCommandHandler& exec);

}  // namespace k5
