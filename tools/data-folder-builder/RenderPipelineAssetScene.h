#pragma once
// A game that renders through a script render pipeline as a shipped one does: the pipeline asset
// is stored with the assets of the global managers and named by the graphics settings, and the
// first level's render settings hold a one-colour skybox for the pipeline to draw.
#include <string>

namespace databuilder
{
class FileUnderConstruction;

// Stores a behaviour of the game's script class `className` (of "Assembly-CSharp.dll", empty
// namespace) with its script in `assets`, the global managers' assets file, lists both in that
// file's preload data and makes the behaviour the graphics settings' render pipeline. The player
// reads that file whole at start, scripts before the behaviours that need them; a behaviour kept
// in the managers' own file would be read on its own when first asked for, and could not load its
// script in the middle of its own read. False (logged) without graphics settings or preload data,
// or when an object cannot be made.
[[nodiscard]] bool AddRenderPipelineAsset(FileUnderConstruction& managers, FileUnderConstruction& assets, const std::string& className);

// The skybox colour of AddOneColourSkybox, in bytes.
struct SkyboxColour
{
    int r, g, b;
};
extern const SkyboxColour kPipelineSkyboxColour;

// The level's render settings draw the skybox with a material of the packed one-colour skybox
// shader ("Hidden/Test-PipelineSkybox", behind whatever was drawn before it) in
// kPipelineSkyboxColour. False (logged) when the level has no render settings or the shader cannot
// be packed.
[[nodiscard]] bool AddOneColourSkybox(FileUnderConstruction& level);
}
