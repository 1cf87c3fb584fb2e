#include "Runtime/Graphics/GraphicsWiring.h"
#include "Runtime/Graphics/Texture/TextureSheetQueries.h"

void InstallGraphicsWiring()
{
    InstallTextureSheetQueries();
}

void RemoveGraphicsWiring()
{
    RemoveTextureSheetQueries();
}
