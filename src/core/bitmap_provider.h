#pragma once
// What a window is to drag and drop: a kind mask given to its item provider. The thumbnail grids,
// the editor canvases and the colour buttons each make one.

namespace k5 {

struct ZazBitmapProvider {
  // Kind bits.
  static constexpr int kAcceptsImages = 0x1;  // takes image drops and shows the drop emphasis
  static constexpr int kDirectoryGrid = 0x100;
  static constexpr int kVirtualGrid = 0x200;
  static constexpr int kAdvancedGrid = 0x400;
  static constexpr int kLoneGrid = 0x800;
  static constexpr int kEditorCanvas = 0x4000;
  static constexpr int kColourButton = 0x200000;
  static constexpr int kBrowserKinds = 0xFC0;

  explicit ZazBitmapProvider(int kind) : kind(kind) {}
  static bool isBrowserKind(int kind) { return (kind & kBrowserKinds) != 0; }
  bool isBrowser() const { return isBrowserKind(kind); }

  int emphasisShown = 0;
  int kind;
};

}  // namespace k5
