// Grab passes on the recording device: a named grab shares one texture of the temporary pool, an
// unnamed one returns the previous texture each time, and every texture goes back at the end.
#include <gtest/gtest.h>
#include "Runtime/Camera/CameraRender/GrabPass.h"
#include "Runtime/Camera/Component/RenderManagerCameras.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Testing/Camera/CameraRenderTestSupport.h"

namespace camerarendertest
{
using GrabPassTest = CameraRenderTest;

// A named grab is keyed by the property index, so a second request in the frame finds the texture
// the first one took, and reused tells the caller which case it got. The index -1 stands for an
// unnamed grab, which has no key to share by.
TEST_F(GrabPassTest, NamedGrabsShareOneTextureAndUnnamedOnesReturnThePrevious)
{
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    Camera* camera = NewCamera();
    const int32_t named = FastPropertyName::FromName("_SharedGrab").index;
    bool reused = true;
    RenderTexture* namedTexture = GrabPass::GetGrabTexture(*camera, named, true, &reused);
    ASSERT_NE(namedTexture, nullptr);
    EXPECT_FALSE(reused);
    EXPECT_EQ(GrabPass::GetGrabTexture(*camera, named, true, &reused), namedTexture);
    EXPECT_TRUE(reused);
    EXPECT_EQ(pool.GetTakenCount(), 1) << "one texture per name and frame";

    EXPECT_NE(GrabPass::GetGrabTexture(*camera, -1, true, &reused), nullptr);
    EXPECT_FALSE(reused);
    EXPECT_NE(GrabPass::GetGrabTexture(*camera, -1, true, &reused), nullptr);
    // The two textures are the named one and the latest unnamed one. If the second unnamed grab
    // did not first give back its predecessor, the pool would count 3 here.
    EXPECT_EQ(pool.GetTakenCount(), 2) << "each unnamed grab returns the previous one";

    GrabPass::ReleaseTextures();
    EXPECT_EQ(pool.GetTakenCount(), 0) << "the unnamed and the named texture go back";
}

// Apply reads the current camera from shared state, so the same call is made without and with one.
// Find answers a negative index while the property is absent, which shows that nothing was bound
// either.
TEST_F(GrabPassTest, APassGrabsForTheCurrentCameraOnly)
{
    Camera* camera = NewCamera();
    ShaderPropertySheet sheet(kMemTempAlloc);
    ShaderPassContext context;
    context.properties = &sheet;
    const FastPropertyName unnamed(GetDefaultGrabTextureName());
    GrabPass::Apply(-1, context);
    EXPECT_EQ(GetTempRenderTexturePool()->GetTakenCount(), 0) << "no camera renders: nothing is grabbed";
    EXPECT_LT(sheet.Find(unnamed, kShaderPropTexture), 0);

    RenderManagerSetCurrentCamera(camera);
    GrabPass::Apply(-1, context);
    EXPECT_EQ(GetTempRenderTexturePool()->GetTakenCount(), 1);
    EXPECT_GE(sheet.Find(unnamed, kShaderPropTexture), 0) << "bound under the default name";
    // The current camera outlives this test unless it is cleared, and the grabbed texture stays
    // taken until ReleaseTextures returns it.
    RenderManagerSetCurrentCamera(nullptr);
    GrabPass::ReleaseTextures();
}
}
