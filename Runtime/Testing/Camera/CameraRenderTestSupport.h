#pragma once
// What the camera render tests share: the camera fixture with a recording device, plus shaders
// and materials, the temporary pool, the default pass context, a shader registry, graphics and
// quality settings, and a render texture maker.
#include <string>
#include <vector>
#include "Runtime/Testing/Graphics/CameraTestSupport.h"

class GraphicsSettings;
class QualitySettings;
class RenderTexture;
class ScriptMapper;
class Shader;

namespace camerarendertest
{
const int kFormatARGB32 = 0;
const int kFormatDepth = 1;
const int kFormatHalf = 2;

class CameraRenderTest : public cameratest::CameraTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A loaded test shader with `passCount` passes, destroyed in TearDown; registered under its
    // name when `registered`.
    Shader* NewShader(const std::string& name, int passCount, bool registered = true);
    // A created render texture, destroyed in TearDown.
    RenderTexture* NewRenderTexture(int width, int height, int format, int antiAliasing = 1);
    // Immediate-mode quads drawn so far.
    size_t DrawCount() const;

    ScriptMapper* mapper = nullptr;
    GraphicsSettings* graphicsSettings = nullptr;
    QualitySettings* quality = nullptr;
    std::vector<InstanceID> owned;
};
}
