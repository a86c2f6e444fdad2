// How a model of one's own enters the program: the one call that adds it to
// the scene and sizes every table the frame reads for it, so that nothing is
// allocated while the program runs. The launcher calls it before start-up,
// once a model file has been read and checked; the program reads no files.
#pragma once

#include "program/scene/model.h"

// Adds a copy of model (scene_add_model) and makes the screen points and the
// drawing's buffers as large as the largest model. Returns its object number,
// or -1 when max_loaded_models are loaded already.
int program_add_model(const ObjectModel& model);
