#pragma once
// The terrain engine's renderers find their shaders by name through the script mapper.
class Shader;

// Null when there is no script mapper or it has no shader of that name.
Shader* FindTerrainEngineShader(const char* name);
