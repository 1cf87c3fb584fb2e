#pragma once
// Where a built humanoid's scene pose departs from the pose its human set-up derived from the
// reference skeleton: one line per transform whose local position is off by more than 1 mm (at
// the human's scale) or, for transforms that play no bone, whose local rotation is off by more
// than 0.05 degrees. A tool's query; nothing in the player calls it.
#include "Modules/Animation/AvatarBuilder/HumanDescription.h"

struct AvatarConstant;

// `list` must be the build list the constant was made from (rig node r is record r). Lines are
// appended to the two texts; true when none was.
bool ReportHumanPoseErrors(const AvatarConstant& constant, const NamedTransformList& list, core::string& positionErrors, core::string& rotationErrors);
