// Vorn K5: the desktop image database and image editor.

#include "core/main_window_k5.h"

int main(int argc, char** argv) {
  return k5::runGuarded([&] { return k5::main0(argc, argv); });
}
