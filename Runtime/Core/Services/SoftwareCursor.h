#pragma once
// The cursor drawn by the engine over each rendered frame, for platforms and modes where the
// system cursor cannot show the game's texture. Drawing, matrices, input and the cursor state
// belong to higher layers, which set the hooks at start; with any hook missing nothing is drawn.
#include <cstdint>

struct SoftwareCursorRect
{
    float x, y, width, height;
};

struct SoftwareCursorHooks
{
    // The texture set as the cursor, or null.
    void* (*cursorTexture)();
    void (*textureSize)(void* texture, int32_t& width, int32_t& height);
    // Whether the screen manager wants the cursor drawn by the engine.
    bool (*shouldDrawCursor)();
    void (*cursorHotspot)(float& x, float& y);
    // The mouse position in pixels.
    void (*mousePosition)(float& x, float& y);
    // Saves the device's world, view and projection matrices; restoreMatrices puts them back.
    void (*saveMatrices)();
    void (*restoreMatrices)();
    // The display's pixel rectangle as viewport, orthographic over it with near -1 and far 100.
    void (*setupPixelMatrices)(int32_t display);
    // Draws the whole texture into the rectangle with the GUI texture shader.
    void (*drawTexture)(const SoftwareCursorRect& rect, void* texture, uint32_t colour);
};

SoftwareCursorHooks& GetSoftwareCursorHooks();

// The untinted colour of GUI texture drawing.
const uint32_t kNeutralGUIColour = 0x80808080u;

// Draws the cursor texture with its hotspot at the mouse position, the image going downwards.
void DrawSoftwareCursor(int32_t display);
