#pragma once
// Warm-up: applying passes with wanted keyword sets and drawing one invisible triangle each, so the
// device creates and the driver finishes every program variant before the frame that first needs
// it. Main thread; when a frame is already open the draws go into it and no frame is begun or ended.
#include <cstdint>
#include "Runtime/Transfer/InstanceID.h"

class DynamicVBO;
class Shader;
class ShaderPass;
class ShaderVariantCollection;
struct DynamicVBOChunk;
struct ShaderPassContext;
struct VariantInfo;

// Every variant of every normal pass of every loaded shader, once per pass and stage program;
// prints "Shader warmup: <shaders> shaders <combinations> combinations <seconds>s".
void WarmupAllShaders();

// Only the variants the collection lists; once, until the collection changes.
void WarmUpVariantCollection(ShaderVariantCollection& collection);
// For the graphics settings' preloaded list: the collection of that id, when it is one.
void WarmUpVariantCollectionByID(InstanceID instanceID);

typedef void (*VariantPassFunction)(Shader& shader, int32_t subShaderIndex, ShaderPass& pass, const VariantInfo& variant, DynamicVBO& buffer,
                                    const DynamicVBOChunk& chunk, ShaderPassContext& context);
// Calls the function for each normal pass, of every sub-shader within the global maximum LOD, whose
// light mode is a listed variant's pass type. Entries that name no loadable shader are skipped.
void ForEachVariantPass(const ShaderVariantCollection& collection, VariantPassFunction function, DynamicVBO& buffer, const DynamicVBOChunk& chunk);
void WarmupVariantPass(Shader& shader, int32_t subShaderIndex, ShaderPass& pass, const VariantInfo& variant, DynamicVBO& buffer,
                       const DynamicVBOChunk& chunk, ShaderPassContext& context);
