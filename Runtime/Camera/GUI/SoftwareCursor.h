#pragma once
// The cursor the engine draws itself over each display's frame, for a cursor set in software mode
// (the system cursor is hidden meanwhile): the cursor texture at its pixel size with its hotspot on
// the mouse position, drawn with the GUI texture drawing in the display's pixel space.
#include <cstdint>

class Texture;
struct Vector2f;

// The untinted colour of GUI texture drawing: its shader multiplies the texel by twice the vertex
// colour, so half grey leaves the cursor image as it is.
const uint32_t kNeutralGUIColour = 0x80808080u;

// Draws texture (null: nothing) with its hotspot (pixels from the image's top-left corner) at the
// input manager's mouse position, unless the screen manager hides the cursor. The viewport becomes
// the display's pixel rectangle; the device's world, view and projection matrices are kept.
// Main thread.
void DrawSoftwareCursor(int32_t display, Texture* texture, const Vector2f& hotspot);
