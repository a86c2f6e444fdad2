// A loaded model as one block of bytes: how the page hands a model from the
// reader's wasm, where files are read, to the program's wasm, whose memory
// is another (launcher/web/reader.cpp and entry.cpp). Native byte order, as
// both wasms share it. Standard library only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "launcher/solid_file.h"

// The block: "SLD2", then int32 vertex count V, face count F, corner count
// C, closed and convex (0 or 1); V * 3 floats; F + 1 int32 face starts; C
// int32 corners; F int8 colours.
std::string model_blob(const LoadedModel& model);

// The model in a block model_blob made, as the program's record, without a
// copy: its vertices and corners are the block's own (so the block must live
// and stay as it is while the record is used), its faces in `faces`. False
// (record and faces unchanged) when the bytes are not one, whole and
// consistent (every count and index in range), so that a reader of another
// build cannot feed the program garbage. The block's start must be aligned
// for int32 (a std::string's is).
bool model_view(std::string& bytes, std::unique_ptr<Face[]>& faces, ObjectModel& record);
