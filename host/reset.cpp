// The host's resets, called in one place.
#include "host/reset.h"

#include "host/core/host_display.h"
#include "host/signals.h"

void host_reset() {
  host_display_reset();
  signals_reset();
}
