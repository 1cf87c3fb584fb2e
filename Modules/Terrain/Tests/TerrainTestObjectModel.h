#pragma once
// The object model of the terrain tests: the executable links the renderers (the patch renderer
// is one), whose class initialisation needs the renderer scenes, so those come first.
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"

namespace terraintest
{
inline void EnsureObjectModel()
{
    rendertest::EnsureRendererEnvironment();
    playertests::EnsurePlayerObjectModel();
    // The terrain's renderers look their shader property names up once and keep them: whichever
    // test reaches them first must already find the name registry, or every later test gets the
    // names unset.
    if (!FastPropertyName::RegistryExists())
        FastPropertyName::InitializeRegistry();
}
}
