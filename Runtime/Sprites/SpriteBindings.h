#pragma once
// The script calls of Sprite, Sprites.DataUtility, SpriteRenderer, the sprite atlas and its
// manager, and SortingGroup, registered as three blocks.
void RegisterSpriteBindings();
