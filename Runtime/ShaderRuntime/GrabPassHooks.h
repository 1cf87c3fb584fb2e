#pragma once
// A grab pass copies what the current camera has rendered so far into a temporary texture: the
// cameras, their targets and the temporary pool belong to the camera library above this one,
// whose wiring fills both slots. Without it (the shader runtime's own tests) a grab pass binds
// nothing. Main thread (render loop) only.
#include <cstdint>

class GrabPassSheetMap;
struct ShaderPassContext;

struct GrabPassHooks
{
    // Grabs for the current camera (a named texture once a frame, the unnamed one afresh) and
    // binds the texture in the context's sheet; -1 names the default texture.
    void (*apply)(int32_t passGrabName, ShaderPassContext& context) = nullptr;
    // The same from the textures prepared ahead of a command buffer's execution.
    void (*applyFromCommandBuffer)(int32_t passGrabName, ShaderPassContext& context, GrabPassSheetMap& map) = nullptr;
};
GrabPassHooks& GetGrabPassHooks();
