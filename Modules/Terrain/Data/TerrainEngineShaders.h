#pragma once
// The terrain engine's renderers find their shaders by name through the script mapper.
class Shader;

// Null when there is no script mapper or it has no shader of that name.
Shader* FindTerrainEngineShader(const char* name);

// What every terrain renderer logs when a shader it needs is missing.
inline constexpr char kMissingTerrainEngineShaders[] =
    "Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader in Graphics settings.";
