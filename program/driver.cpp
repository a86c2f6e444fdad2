// The program driver: start-up, one frame and shut-down, with the state that
// the commands read and change. Draws through the graphics service and
// reads keys through the keyboard service; the loop that runs the frames
// belongs to the launcher.
#include "program/driver.h"

#include <cstdio>
#include <cstring>

#include "pc/graphics.h"
#include "pc/keyboard.h"
#include "pc/runtime.h"
#include "program/banner.h"
#include "program/commands.h"
#include "program/render/depth.h"
#include "program/render/erase.h"
#include "program/render/faces.h"
#include "program/render/notice.h"
#include "program/scene/model.h"
#include "program/scene/projection.h"
#include "program/scene/vector.h"

char banner_text[40];
int16_t graph_driver = VGA;
int16_t graph_mode = VGAMED;
uint8_t* banner_image = nullptr;
int8_t command = 'x';
int16_t banner_dx = -1;
int16_t banner_x = 260;
int16_t page = 0;
float rot_speed = 0.13f;   // bits 0x3E051EB8
float size_factor = 1.8f;  // bits 0x3FE66666
int16_t object_index = 0;
int16_t start_object = 0;
const char* const help_text =
    "O-object  R/T-net  X,Y,Z-rotate  K/L-distance  M/N-speed  V/B-size  QWHJ-move  ESC=exit";

namespace {

constexpr int banner_y = 300;
constexpr int banner_left = 10;
constexpr int banner_right = 320;
constexpr int help_x = 50;
constexpr int help_y = 330;

// The driver state's values at program start, given again at every start-up.
void set_initial_state() {
  graph_driver = VGA;
  graph_mode = VGAMED;
  banner_image = nullptr;
  command = 'x';
  banner_dx = -1;
  banner_x = 260;
  page = 0;
  rot_speed = 0.13f;
  size_factor = 1.8f;
  object_index = 0;
}

}  // namespace

void driver_reset() {
  runtime::free(banner_image);
  std::memset(banner_text, 0, sizeof banner_text);
  set_initial_state();
  start_object = 0;
}

void driver_set_start_object(int index) {
  start_object = static_cast<int16_t>(index >= 0 && index < 32767 ? index : 0);
}

int startup() {
  std::memcpy(banner_text, stored_banner, sizeof banner_text);
  set_initial_state();
  // The cube, unless the launcher has asked for another object to start on.
  if (start_object > 0 && start_object < scene_model_count()) object_index = start_object;
  load_object(object_model(object_index));
  depth_prepare();
  set_rotation_step(rot_speed);
  unscramble_banner(banner_text);
  if (!banner_intact(banner_text)) {
    std::fprintf(stderr, "solids: the stored banner is damaged; the program is corrupt\n");
    return 1;
  }

  registerbgidriver(&egavga_driver);
  registerbgifont(&small_font);
  initgraph(&graph_driver, &graph_mode, "");
  if (int result = graphresult(); result != grOk) {
    std::fprintf(stderr, "solids: graphics cannot start (error %d)\n", result);
    return 1;
  }

  outtextxy(banner_x, banner_y, banner_text);
  int banner_w = textwidth(banner_text);
  int banner_h = textheight(banner_text);
  banner_image = static_cast<uint8_t*>(runtime::malloc(imagesize(0, 0, banner_w, banner_h)));
  if (banner_image == nullptr) {
    closegraph();
    std::fprintf(stderr, "solids: out of memory for the banner image\n");
    return 1;
  }
  getimage(banner_x, banner_y, banner_x + banner_w, banner_y + banner_h, banner_image);

  settextstyle(SMALL_FONT, HORIZ_DIR, 4);
  setcolor(LIGHTGRAY);
  outtextxy(help_x, help_y, help_text);
  setactivepage(1);
  outtextxy(help_x, help_y, help_text);
  return 0;
}

bool run_frame() {
  // The banner glides one pixel on the active page, which from the second
  // frame on is the page on show, and turns at either end after being drawn.
  banner_x = static_cast<int16_t>(banner_x + banner_dx);
  putimage(banner_x, banner_y, banner_image, COPY_PUT);
  if (banner_x == banner_left || banner_x == banner_right) {
    banner_dx = static_cast<int16_t>(-banner_dx);
  }

  // Now and then the axis of rotation switches by itself, whatever is in force.
  int r = runtime::rand() % 99;
  if (r == 1) command = 'x';
  if (r == 2) command = 'y';

  // At most one key a frame; bit 5 makes letters lower case and ESC ';'.
  if (bioskey(1) != 0) command = static_cast<int8_t>((getch() & 0xFF) | 0x20);

  if (command == ';') return false;
  apply_command();

  project_vertices(size_factor);

  // Draw on the other page over the picture it got two frames ago, then show it.
  page = static_cast<int16_t>(page ^ 1);
  setactivepage(page);
  erase_points(screen_old);
  draw_faces();
  setvisualpage(page);
  return true;
}

void shutdown_begin(bool notice) {
  runtime::free(banner_image);
  banner_image = nullptr;
  if (notice) draw_notice();
}

void shutdown_finish(bool notice) {
  if (notice) getch();  // the notice's key, read and dropped
}

void close_graphics() {
  closegraph();
}
