// A loaded model as one block of bytes: how the page hands a model from the
// reader's wasm, where files are read, to the program's wasm, whose memory
// is another (launcher/web/reader.cpp and entry.cpp). Native byte order, as
// both wasms share it. Standard library only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "launcher/solid_file.h"

// The block: "SLD2", then int32 vertex count V, face count F, corner count
// C, closed and convex (0 or 1); V * 3 floats; F + 1 int32 face starts; C
// int32 corners; F int8 colours.
std::string model_blob(const LoadedModel& model);

// The model back from a block model_blob made: false (model unchanged) when
// the bytes are not one, whole and consistent (every count and index in
// range), so that a reader of another build cannot feed the program garbage.
bool model_from_blob(std::string_view bytes, LoadedModel& model);
