#pragma once
// The sample game's first frame: what level 0 holds so that the player draws a lit, textured cube
// (a camera, a directional light, the cube with its mesh, texture, material and lit shader), and
// the settings that frame is drawn with (quality, player, the shaders the ScriptMapper finds, the
// graphics settings' screen-space shadows shader).
// The values are the ones the frame's pixel check computes its expectations from.
#include <string>

class Mesh;
class Shader;
class Texture2D;

namespace databuilder
{
class FileUnderConstruction;

// A shader packed from the project's sources (the description file `descriptionName` of the
// shader folder) into the file being written; null (logged by the packer) when it cannot be packed.
Shader* AddPackedShader(FileUnderConstruction& file, const char* descriptionName);

// The frame's cube mesh (side 1, centred on the origin, with normals and texture coordinates)
// added to the file being written; null (logged) when it cannot be stored.
Mesh* AddSampleCubeMesh(FileUnderConstruction& file);
// The cube's 2x2 texture and its lit shader, as the frame's level holds them; null (logged) when
// one cannot be stored.
Texture2D* AddSampleCubeTexture(FileUnderConstruction& file);
Shader* AddSampleCubeShader(FileUnderConstruction& file);

// Adds the frame's render settings (fog off, one flat ambient colour, no skybox) to the level being
// written, in the place of the level's own.
void AddFirstFrameRenderSettings(FileUnderConstruction& level);

// Whether the frame's camera draws by deferred shading (forward, the default, when false).
void SetFirstFrameDeferredShading(bool deferred);

// Adds the frame's game objects and assets to the level being written. False (with an error
// logged) when a class is missing from the program or the lit shader cannot be packed.
[[nodiscard]] bool AddFirstFrameScene(FileUnderConstruction& level);

// Writes the frame's settings into the global managers of the file being written (every manager
// is already in it) and adds the ScriptMapper's shaders and the screen-space shadows shader of the
// graphics settings (enabled) to that file. Without qualityShadows the quality levels draw no
// shadows.
[[nodiscard]] bool AddFirstFrameSettings(FileUnderConstruction& managers, bool linearColorSpace, bool qualityShadows = true);

// Maps the shaders a script render pipeline draws with in the ScriptMapper of the global managers
// being written: the pipeline test shader ("Test/PipelineUnlit", one "TestUnlit" pass) and the
// copy with depth of render passes and the plain copy that blits without a material use. False (with an
// error logged) when one cannot be packed.
[[nodiscard]] bool AddRenderPipelineShaders(FileUnderConstruction& managers);
// Maps "Test-Standard.json", a shader named "Standard" over the sample game's lit program, so that
// the default material is made from it. False (with an error logged) when it cannot be packed.
[[nodiscard]] bool AddStandardShader(FileUnderConstruction& managers);
// Maps "Test-ImageInvert.json", the image effect shader "Test/ImageInvert" that writes one minus
// each source colour, and the plain copy that brings an effect drawn into a temporary to its
// target. False (with an error logged) when one cannot be packed.
[[nodiscard]] bool AddImageInvertShader(FileUnderConstruction& managers);
// The UI shaders ("UI/Default" and its kin) and the immediate-mode GUI's four, in the script
// mapper so that canvases and GUI styles find them.
[[nodiscard]] bool AddUIShaders(FileUnderConstruction& managers);

// The GUI texture shader the splash screen, GUI textures and a software cursor draw with, for
// games that draw or show the splash (the first frame's settings map it already).
[[nodiscard]] bool AddGUITextureShader(FileUnderConstruction& managers);

// Maps the terrain engine's shaders ("Nature/Terrain/Standard" and "Nature/Terrain/Diffuse" with
// their add passes and the "Diffuse" base map, the billboard tree and the detail shaders) into the script mapper of the global
// managers' file written by AddFirstFrameSettings. False (logged) when one cannot be packed.
[[nodiscard]] bool AddTerrainShaders(FileUnderConstruction& managers);
// Maps the passes that turn decoded video planes into pictures, for games whose scripts play video.
[[nodiscard]] bool AddVideoShaders(FileUnderConstruction& managers);
// The GI debug view's texture overlay, UV layout, vertex colour and plain colour shaders.
[[nodiscard]] bool AddGIDebugShaders(FileUnderConstruction& managers);
// The test shader that shows a renderer's proxy volume texel, known by its name
// "Test/ProxyVolumeProbe".
[[nodiscard]] bool AddProxyVolumeProbeShader(FileUnderConstruction& managers);
// The default sprite shader ("Sprites/Default", in the script mapper) and its material, which the
// graphics settings name as the sprites' default material.
[[nodiscard]] bool AddSpriteDefaultMaterial(FileUnderConstruction& managers);
}
