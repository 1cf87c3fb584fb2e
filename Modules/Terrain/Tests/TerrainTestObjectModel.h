#pragma once
// The object model of the terrain tests: the executable links the renderers (the patch renderer
// is one), whose class initialisation needs the renderer scenes, so those come first.
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"

namespace terraintest
{
inline void EnsureObjectModel()
{
    rendertest::EnsureRendererEnvironment();
    playertests::EnsurePlayerObjectModel();
}
}
