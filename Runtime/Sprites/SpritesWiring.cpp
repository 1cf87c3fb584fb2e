#include "Runtime/Sprites/SpritesWiring.h"
#include "Runtime/Sprites/SpriteGeometryHelpers.h"

void InstallSpritesWiring()
{
    RegisterSpriteVertexFormats();
}
