#pragma once
// The record belongs to the sprite renderer that sends it; colliders store and compare it.
#include "Runtime/Sprites/SpriteTilingProperty.h"
