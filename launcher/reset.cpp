// Every room's reset, in the order launcher/reset.h gives.
#include "launcher/reset.h"

#include "host/reset.h"
#include "launcher/run.h"
#include "launcher/session.h"
#include "pc/reset.h"
#include "program/reset.h"

void reset_all_state() {
  run_reset();
  session_reset();
  host_reset();
  program_reset();
  pc_reset();
}
