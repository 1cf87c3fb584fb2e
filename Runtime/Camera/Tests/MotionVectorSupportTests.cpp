// Motion-vector support: each of the graphics setting, its shader and the render-texture format
// alone takes it away.
#include <gtest/gtest.h>
#include "Runtime/Camera/MotionVectorSupport.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Testing/Graphics/LightTestSupport.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"

namespace
{
// Checks that motion vectors count as supported only when every requirement is met. The single
// test asks first without graphics settings, then installs them and walks a table in which each
// row after the first takes one requirement away. The render-texture capability is global state,
// so its old value is saved before the table runs and put back afterwards.
const int32_t kRTFormatRGHalf = 13;

class MotionVectorSupportTest : public lighttest::LightTest
{
};

TEST_F(MotionVectorSupportTest, NeedsTheEnabledSupportedShaderAndTheHalfFloatFormat)
{
    // This has to come before the settings are installed, since it checks the answer when there
    // are none.
    EXPECT_FALSE(SupportsMotionVectors()) << "no graphics settings";
    InstallGraphicsSettings();
    shaderruntimetests::EnsureShaderObjectModel();
    Shader* supported = shaderruntimetests::MakeLoadedShader("MotionVectorSupportTest/Supported", {shaderruntimetests::SubShaderDesc{{shaderruntimetests::PassDesc()}}});
    // The error shader's own form is the placeholder: it counts as not supported.
    Shader* unsupported = shaderruntimetests::InstallErrorShader();
    // A reference into the global capabilities, so assigning to it in the loop changes what the
    // code under test sees.
    bool& renderable = GetGraphicsCaps().renderTextureFormatSupport[kRTFormatRGHalf];
    const bool wasRenderable = renderable;
    struct Case
    {
        const char* name;
        int32_t mode;
        Shader* shader;
        bool renderable;
        bool expected;
    };
    const Case cases[] = {
        {"all present", 1, supported, true, true},
        {"setting off", 0, supported, true, false},
        {"no shader", 1, nullptr, true, false},
        {"shader not supported", 1, unsupported, true, false},
        {"format not renderable", 1, supported, false, false},
    };
    BuiltinShaderSettings& setting = settings->GetBuiltinShaderSettings(kBuiltinShaderMotionVectors);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each row sets all three inputs, so the rows don't depend on their order.
        setting.m_Mode = c.mode;
        setting.m_Shader = c.shader;
        renderable = c.renderable;
        EXPECT_EQ(SupportsMotionVectors(), c.expected);
    }
    renderable = wasRenderable;
    // The last row left the shader in the settings, so the pointer is cleared before the shader is
    // destroyed.
    setting.m_Shader = nullptr;
    DestroySingleObject(supported);
    shaderruntimetests::UninstallErrorShader();
}
}
