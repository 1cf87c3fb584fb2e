#pragma once
// The sliced or tiled outline a sprite renderer's tiling state makes of a rectangle or of paths,
// as the box and polygon colliders ask for it. The outline is made by a job handed back through
// the fence; the caller waits on it before reading the output.
//
// Until the sprite module makes this geometry, a stand-in answers: a rectangle is sliced into the
// nine quads of the border (empty slices left out), and paths come back unchanged.
#include "Runtime/Sprites/SpriteTilingProperty.h"
#include "Runtime/Jobs/JobTypes.h"

class Polygon2D;

void GenerateTiledBoxOutline(JobFence& fence, const SpriteTilingProperty& property, float minX, float minY, float maxX, float maxY, Polygon2D& out, float tolerance);
void GenerateTiledPathsOutline(JobFence& fence, const SpriteTilingProperty& property, int32_t mode, const Polygon2D& input, Polygon2D& out, float tolerance);
