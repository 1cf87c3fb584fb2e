#pragma once
// What the pixel tests that draw packed shaders on the GL device share: a shader packed from the
// test shader sources and read back as a player reads it, and a white texel to sample.
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"

class GfxDeviceGLES;
class Shader;

namespace glpixeltest
{
// The packed shader as a player reads it: written, read back with the device current (which picks
// the device's programs), then awoken (which builds it for the device). Null when it cannot be
// packed or read.
Shader* LoadPackedShader(const char* description);
// One white RGBA8 texel uploaded as a 2D texture.
TextureID UploadWhiteTexel(GfxDeviceGLES& device);
// The whole test surface as viewport, with identity projection, view and world matrices (the view
// is set after the projection: setting it recomputes the view-projection product).
void SetIdentityView(GfxDeviceGLES& device);
}
