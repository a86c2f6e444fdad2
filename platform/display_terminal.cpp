// The terminal back-end (being written).
#include "platform/display_terminal.h"

std::unique_ptr<Display> open_terminal_display(const DisplayOptions&, std::string& error) {
  error = "the terminal display is not available in this build";
  return nullptr;
}
