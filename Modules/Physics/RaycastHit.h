#pragma once
// The hit record lives beside the ray so that layers below the physics module (lens-flare
// occlusion) can hold one when they query the raycast interface.
#include "Runtime/Geometry/RaycastHit.h"
