#pragma once
// The editor canvas's pointer events turned into the drawing tools' entry points. Every position is
// handed to mouseMove twice, when the pointer arrives and again before it shows the next one (or
// before a press or release), so that exclusive-or feedback drawn at the first call is gone after the
// second.

#include <functional>

namespace k5 {

class MouseRouting {
 public:
  struct Target {
    std::function<bool()> isCurrent;  // the main window's current editor
    std::function<bool(int, int)> isTrackingOK;
    std::function<void(int, int)> mouseMove;
    std::function<void(int, int)> selectButtonDown;
    std::function<void(int, int)> selectButtonUp;
    std::function<int(int, int)> menuButtonDown;
  };
  explicit MouseRouting(Target target) : t_(std::move(target)) {}

  enum class Button { One, Two, Other };
  // Canvas positions, rows from the bottom. The result says whether the event was handled.
  bool pressed(Button button, int x, int y);
  bool released(Button button, int x, int y);
  bool moved(int x, int y);

  // The pending position is shown a second time, which takes its feedback away, and forgotten.
  void flush();

  static constexpr int kNone = -9999;
  int lastX() const { return lastX_; }
  int lastY() const { return lastY_; }

 private:
  Target t_;
  int lastX_ = kNone, lastY_ = kNone;
};

}  // namespace k5
