// The back-face test on which all hidden-surface removal rests.
#pragma once

#include "program/scene/model.h"

// 1 when the eye lies strictly on the outer side of the plane through the
// face's first three corners, else 0. Leaves A - eye in vec_sub_result and the
// face's normal in vec_cross_result.
int face_visible(const Face& face);
