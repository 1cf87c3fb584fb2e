#pragma once

// Whether cameras can render motion vectors here: the graphics settings' motion-vector shader is
// enabled, present and supported, and two-channel half-float render textures can be drawn into.
bool SupportsMotionVectors();
