#pragma once
// The real-time brushes: while the pointer moves with the freehand tool, each segment of the stroke
// stamps round dabs straight into the image shown by the editor, modified by the brush kind chosen
// with "penTool", against a snapshot of the image taken when the stroke began.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/random15.h"
#include "raster/planes.h"

namespace k5 {

class image_keeper;

class BrushEngine {
 public:
  enum Kind { kBaseStamp = 0, kCharcoal = 1, kMarker = 2, kChalk = 3, kClone = 4, kBlur = 5, kSharpen = 6,
              kBurn = 7, kDodge = 8, kSponge = 9 };
  static constexpr int kCloneBrushAction = 25;

  // What a segment paints into: the image, the canvas's mask float (painted in its place when
  // there is one) and the selection mask (null when none).
  struct Target {
    image_keeper* image = nullptr;
    image_keeper* maskFloat = nullptr;
    const image_keeper* mask = nullptr;
  };

  // A new stroke: the next segment sets it up. The last stroke's snapshot goes.
  void init() { numPoints_ = 0, ended_ = false, setUp_ = false, snapshot24_.reset(), snapshot48_.reset(); }
  // Paints the segment between the previous and the current pointer position (image pixels).
  // False for the airbrush, which paints nothing. The first segment of a stroke promotes the image
  // and hands it to storeUndo once, before anything is painted. A stroke whose memory cannot be had
  // (the promotion, or the copy of the picture that it paints into beside its snapshot) ends before
  // it paints anything: dropUndo takes its step back and the user is told.
  bool realTimeDraw(const Target& target, float ax, float ay, float bx, float by, int drawAction,
                    const std::function<void(image_keeper&)>& storeUndo = {},
                    const std::function<void()>& dropUndo = {});
  void setCloneOffset(int dx, int dy) { cloneDx_ = dx, cloneDy_ = dy; }

  int kind() const { return kind_; }
  int variant() const { return variant_; }
  int radius() const { return radius_; }
  int numPoints() const { return numPoints_; }
  bool strokeEnded() const { return ended_; }
  // The dab centres of the last segment, for the pointer tracking's redraw and for tests.
  const std::vector<std::pair<float, float>>& dabs() const { return dabs_; }

  // The kind and variant that "penTool" selects; false when it is the airbrush. A value that
  // matches nothing leaves both as they are.
  static bool kindOf(const std::string& penTool, int& kind, int& variant);

 private:
  template <class S>
  void walk(S* cur, const S* orig, int maxValue, int x1, int y1, int x2, int y2);
  template <class S>
  void point(S* cur, const S* orig, int maxValue, int x, int y, float dx, float dy, float d);
  template <class S>
  void stamp(S* cur, int x, int y);
  template <class S>
  void mixBack(S* cur, const S* orig, std::size_t j, double keep);
  template <class S>
  void charcoalRow(S* cur, const S* orig, int xStart, int xEnd, int y, float fx, float fy, float dx, float dy);
  template <class S>
  void charcoal(S* cur, const S* orig, int x, int y, float dx, float dy);
  bool selected(int x, int y) const;

  int numPoints_ = 0;
  bool ended_ = false;
  bool setUp_ = false;  // once per stroke, so the undo copy is stored once
  bool strokeTouched_ = false;  // the image is marked modified by the stroke's first dab
  int kind_ = kBaseStamp, variant_ = 0, radius_ = 1;
  int colour_[3] = {0, 0, 0};
  int w_ = 0, h_ = 0;
  double strength_ = 0, strengthInv_ = 1, alpha_ = 1, alphaInv_ = 0;
  int cloneDx_ = 0, cloneDy_ = 0;
  bool deep_ = false;  // painting the 48-bit plane
  // The picture as the stroke found it: the plane itself, which the first dab leaves to the snapshot
  // by painting into a copy.
  Plane8 snapshot24_;
  Plane16 snapshot48_;
  std::vector<std::uint8_t> burnTable_;  // burn or dodge on 8-bit samples, per stroke
  const std::uint8_t* mask_ = nullptr;
  Random15 random_{1};
  std::vector<std::pair<float, float>> dabs_;
  std::vector<int> chosen_;  // a charcoal row's pixels to smudge
};

// The message when a stroke does not fit in memory.
std::string brushRefusedText();

}  // namespace k5
