#pragma once
// The sample game's 2D corner, in level 0 beside its 3D world: a row of three tiles behind the
// cube's right side whose tile collider catches a yellow sprite dropped onto it under the 2D
// world's gravity. Written through the scene writer's level-asset hook, as the 2D physics and
// tilemap classes are linked only into the builder's own program.

namespace databuilder
{
class FileUnderConstruction;

// Adds the grid "Grid" with its child "Tilemap" (cells (2..4, -1) of a 16 x 16 texture, drawn by
// its TilemapRenderer, colliding as grid cells through a TilemapCollider2D) and the sprite
// "Sprite" (32 x 32 texels at 100 pixels per unit, at (3, 2, 0), with a SpriteRenderer, a dynamic
// Rigidbody2D, a BoxCollider2D of its size and the script "SpriteScript"). False (logged) when a
// piece cannot be made.
[[nodiscard]] bool AddSampleGame2D(FileUnderConstruction& level);

// With `outOfView`, the sprite starts 30 units left of its place, beyond the camera's view and the
// tiles, so that the pixel check of a capture has a copy of the game without the sprite to fail on.
void SetSampleSpriteOutOfView(bool outOfView);
}
