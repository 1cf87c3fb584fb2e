/*
 * Combines the graphics settings, the shader and the device capabilities into one answer, where
 * any failed check means no.
 */
#include "Runtime/Camera/MotionVectorSupport.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/ShaderRuntime/Shader.h"

namespace
{
// Two 16-bit float channels: what the motion-vector texture is made of.
const int32_t kRTFormatRGHalf = 13;
}

bool SupportsMotionVectors()
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return false;
    const BuiltinShaderSettings& motionVectors = settings->GetBuiltinShaderSettings(kBuiltinShaderMotionVectors);
    // Mode 0 rules the feature out even if a shader is assigned.
    if (motionVectors.m_Mode == 0)
        return false;
    const Shader* shader = motionVectors.m_Shader;
    // The null test comes first because the support test dereferences the shader.
    return shader != nullptr && shader->IsSupported() && GetGraphicsCaps().renderTextureFormatSupport[kRTFormatRGHalf];
}
