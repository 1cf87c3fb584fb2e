#pragma once
// Process-wide shader state outside any shader: the keyword and tag-name registries (made before
// the first property name or shader), the global render-pipeline name and the global maximum
// shader level of detail that sub-shader choice consults.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

const int32_t kGlobalMaximumLODDefault = 2147483647;

// The runtime initialiser pair at order -1: keywords, then tag names; cleaned up in that order.
void InitializeShaderModule();
void CleanupShaderModule();

// Empty until a script sets it; null outside runtime initialisation and cleanup.
core::string* GetGlobalRenderPipelineName();

int32_t GetGlobalMaximumLOD();
void SetGlobalMaximumLOD(int32_t lod);
// Restores the default once; later calls keep what scripts set until AllowGlobalMaximumLODReset.
void ResetGlobalMaximumLODOnce();
// Graphics shutdown: the next ResetGlobalMaximumLODOnce restores the default again.
void AllowGlobalMaximumLODReset();
