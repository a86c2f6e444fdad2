// The PC's resets, called in one place.
#include "pc/reset.h"

#include "pc/display.h"
#include "pc/graphics.h"
#include "pc/keyboard.h"
#include "pc/runtime.h"

void pc_reset() {
  graphics_reset();
  keyboard_reset();
  runtime::rand_reset();
  display_reset();
}
