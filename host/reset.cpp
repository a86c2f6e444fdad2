// The host's resets, called in one place.
#include "host/reset.h"

#include "host/signals.h"

void host_reset() {
  signals_reset();
}
