// Every reset of every room, in one place.
#include "launcher/reset.h"

#include "host/core/host_display.h"
#include "launcher/session.h"
#include "pc/display.h"
#include "pc/graphics.h"
#include "pc/keyboard.h"
#include "pc/runtime.h"
#include "program/driver.h"
#include "program/scene/model.h"
#include "program/scene/projection.h"
#include "program/scene/vector.h"

void reset_all_state() {
  scene_reset();
  vector_reset();
  projection_reset();
  driver_reset();
  graphics_reset();
  keyboard_reset();
  runtime::rand_reset();
  runtime::malloc_fail_next(0);
  display_reset();
  host_display_reset();
  session_reset();
}
