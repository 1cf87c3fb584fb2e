/*
 * Looks a shader up by name and copes with an absent script mapper.
 */
#include "Modules/Terrain/Data/TerrainEngineShaders.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"

Shader* FindTerrainEngineShader(const char* name)
{
    ScriptMapper* mapper = GetScriptMapperPtr();
    return mapper != nullptr ? mapper->FindShader(core::string(name)) : nullptr;
}
