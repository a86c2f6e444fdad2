// The program driver: start-up, one frame and shut-down. Its state is
// program-wide, as the commands read and change it.
#pragma once

#include <cstdint>

constexpr int banner_length = 38;

extern char banner_text[40];  // the unscrambled banner: 38 characters, two zero bytes
extern int16_t graph_driver;
extern int16_t graph_mode;
extern uint8_t* banner_image;  // the captured banner, in getimage's format
extern int8_t command;         // the command in force
extern int16_t banner_dx;
extern int16_t banner_x;
extern int16_t page;  // the page drawn on last; every frame flips it before it draws
extern float rot_speed;
extern float size_factor;
extern int16_t object_index;
// The object a run starts on: 0, the cube, unless the launcher sets another
// before start-up (driver_set_start_object). Kept by every start-up; the
// driver's reset puts back 0.
extern int16_t start_object;
extern const char* const help_text;

// Puts the driver state back to its start values and gives back the banner
// image of a run stopped before its shut-down (program_reset() calls it).
void driver_reset();

// The object the next start-ups begin on, an object number of
// object_model() (program/scene/model.h): the four built-in solids, then the
// solids added before start-up. A number past those gives the cube.
void driver_set_start_object(int index);

// Start-up; returns 0 on success, else the exit status after having written
// one line on standard error (a damaged banner, graphics that cannot start, no
// memory for the banner image).
int startup();

// One frame: the banner moves, a random axis switch, at most one key, the
// command in force acts, the vertices are projected, and the other page is
// erased, drawn on and shown. Returns false when the exit command was read:
// the frame stopped before projecting and the shut-down is due.
bool run_frame();

// Shut-down: frees the banner image; after the exit command (notice true)
// draws the closing notice over the page on show and waits for a key. A run
// stopped from outside (frame limit, window closed, signal) has no notice.
// In two halves, split at the notice's wait: shutdown_begin() frees the
// banner image and draws the notice; shutdown_finish() reads its key. The
// native run loop calls one after the other; the web page, which cannot
// block, returns to the browser between them and calls the second once a key
// is waiting (getch_ready()), so that it returns at once.
void shutdown_begin(bool notice);
void shutdown_finish(bool notice);

// The last step of every run: closegraph() gives back the text screen.
void close_graphics();
