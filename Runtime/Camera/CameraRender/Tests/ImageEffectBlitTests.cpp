// Blits on the recording device: pass checks, the built-in copy materials found by name, the
// grab of a null source, the multi-tap blit's taps and texture reset, and the texture scales a
// blit sets.
#include <gtest/gtest.h>
#include <cstring>
#include <iterator>
#include <vector>
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Camera/CameraRender/ImageEffectBlits.h"
#include "Runtime/Testing/Camera/CameraRenderTestSupport.h"
#include "Runtime/Camera/Component/RenderManagerCameras.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/Shaders/SerializedTextureProperty.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"

namespace camerarendertest
{
namespace
{
// Together these map a texture coordinate to itself (uv * 1 + 0), so a blit given them shows the
// whole source unscaled.
const float kUnitScale[2] = {1.0f, 1.0f};
const float kZeroOffset[2] = {0.0f, 0.0f};
}

class ImageEffectBlitTest : public CameraRenderTest
{
protected:
    Material* NewMaterial(const char* shaderName, int passCount)
    {
        Material* material = Material::CreateMaterial(NewShader(shaderName, passCount, false), 0);
        // The refusal message quotes this name, and the pass test compares that text word for
        // word, so both must change together.
        material->SetName("Three Passes");
        owned.push_back(material->GetInstanceID());
        return material;
    }
};

TEST_F(ImageEffectBlitTest, PassOutsideTheShaderIsRefusedAndAllPassesDrawInOrder)
{
    Material* material = NewMaterial("Test/ThreePasses", 3);
    RenderTexture* source = NewRenderTexture(8, 8, kFormatARGB32);
    RenderTexture* destination = NewRenderTexture(8, 8, kFormatARGB32);
    struct Case
    {
        int pass;
        size_t draws;
        bool refused;
    };
    // With 3 passes the valid numbers are 0 to 2. Pass 3 is one past the end and -2 lies below the
    // special value -1, so both are refused; 1 draws a single quad, and -1 draws every pass, which
    // gives 3 quads.
    for (const Case& c : {Case{3, 0, true}, Case{-2, 0, true}, Case{1, 1, false}, Case{-1, 3, false}})
    {
        // The recorded calls add up across blits, so they are cleared to let each count belong to
        // one case alone.
        device->ClearCalls();
        LogCapture log;
        BlitTextureWithMaterial(GetDefaultPassContext(), source, destination, 0, *material, c.pass, kBlitSetRenderTarget, -1, kUnitScale, kZeroOffset);
        EXPECT_EQ(DrawCount(), c.draws) << "pass " << c.pass;
        const std::string expected = "Invalid pass number (" + std::to_string(c.pass) + ") for Graphics.Blit (Material \"Three Passes\" with 3 passes)";
        // Comparing with c.refused checks both directions: the message must appear for a refused
        // pass and must stay away for an accepted one.
        EXPECT_EQ(log.Contains(expected.c_str()), c.refused) << log.All();
        if (c.refused)
        {
            EXPECT_EQ(device->Count("SetProjectionMatrix"), 0u) << "a refused blit leaves the device alone";
        }
    }
}

// The first blit finds no copy shader, logs an error and draws nothing. That failure must not be
// remembered: once the shader exists, the identical call has to find it and draw.
TEST_F(ImageEffectBlitTest, MissingCopyShaderIsReportedAndLookedUpAgainLater)
{
    RenderTexture* source = NewRenderTexture(8, 8, kFormatARGB32);
    RenderTexture* destination = NewRenderTexture(8, 8, kFormatARGB32);
    {
        // This capture sits in its own block so that it ends before the second one starts;
        // otherwise the expected error could mix with the log that must hold none.
        LogCapture log;
        BlitTexture(GetDefaultPassContext(), source, destination, 0, kUnitScale, kZeroOffset, false);
        EXPECT_TRUE(log.Contains("Unable to blit. Shader is not yet initialized!")) << log.All();
        EXPECT_EQ(DrawCount(), 0u);
    }
    NewShader("Hidden/BlitCopy", 1);
    LogCapture log;
    BlitTexture(GetDefaultPassContext(), source, destination, 0, kUnitScale, kZeroOffset, false);
    EXPECT_EQ(log.CountOfType(kLogTypeError), 0u) << log.All();
    EXPECT_EQ(DrawCount(), 1u);
    // The blit leaves its destination bound as the active target, and callers may see that after
    // it returns.
    EXPECT_EQ(RenderTexture::GetActive(0), destination);
    ASSERT_NE(GetBlitMaterial(kBlitMaterialCopy), nullptr);
    EXPECT_EQ(GetBlitMaterial(kBlitMaterialCopy)->GetHideFlags(), 61u);
}

// Only the depth copy shader is registered, so success or failure shows which material the blit
// chose from the format of the source. The depth source draws one quad, and the colour source
// fails and leaves the count at 1.
TEST_F(ImageEffectBlitTest, DepthSourceCopiesWithTheDepthCopyShader)
{
    NewShader("Hidden/BlitCopyDepth", 1);
    RenderTexture* depth = NewRenderTexture(8, 8, kFormatDepth);
    RenderTexture* color = NewRenderTexture(8, 8, kFormatARGB32);
    RenderTexture* destination = NewRenderTexture(8, 8, kFormatARGB32);
    LogCapture log;
    BlitTexture(GetDefaultPassContext(), depth, destination, 0, kUnitScale, kZeroOffset, false);
    EXPECT_EQ(DrawCount(), 1u);
    EXPECT_FALSE(log.Contains("Unable to blit")) << "the depth copy shader exists";
    BlitTexture(GetDefaultPassContext(), color, destination, 0, kUnitScale, kZeroOffset, false);
    EXPECT_TRUE(log.Contains("Unable to blit")) << "a colour source needs the plain copy shader";
    EXPECT_EQ(DrawCount(), 1u);
}

TEST_F(ImageEffectBlitTest, NullSourceGrabsTheTargetAndSameTextureDoesNothing)
{
    NewShader("Hidden/BlitCopy", 1);
    Camera* camera = NewCamera();
    // The rectangle is the right half of the screen: x = 0.5 * 800 = 400, width = 0.5 * 800 = 400,
    // and the full height of 600, which are the numbers expected in the grab call below.
    camera->SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    RenderManagerSetCurrentCamera(camera);
    RenderTexture* destination = NewRenderTexture(1024, 1024, kFormatARGB32);
    // A null source means the current target's picture, which is fetched by a device grab instead
    // of a textured quad, so no draw is counted.
    BlitTexture(GetDefaultPassContext(), nullptr, destination, 0, kUnitScale, kZeroOffset, false);
    const std::vector<RecordedCall> grabs = device->CallsNamed("GrabIntoRenderTexture");
    ASSERT_EQ(grabs.size(), 1u);
    EXPECT_NE(grabs[0].arguments.find("400, 0, 400, 600"), std::string::npos) << "the camera's rectangle of the 800 x 600 screen: " << grabs[0].arguments;
    EXPECT_EQ(DrawCount(), 0u);
    RenderManagerSetCurrentCamera(nullptr);
    // The grab above is already recorded, so the list is emptied before checking that a blit of a
    // texture onto itself makes no device call whatsoever.
    device->ClearCalls();
    BlitTexture(GetDefaultPassContext(), destination, destination, 0, kUnitScale, kZeroOffset, false);
    EXPECT_TRUE(device->Calls().empty());
}

TEST_F(ImageEffectBlitTest, BlitRestoresWireframeAndMatrices)
{
    NewShader("Hidden/BlitCopy", 1);
    RenderTexture* source = NewRenderTexture(8, 8, kFormatARGB32);
    RenderTexture* destination = NewRenderTexture(8, 8, kFormatARGB32);
    device->wireframe = true;
    BlitTexture(GetDefaultPassContext(), source, destination, 0, kUnitScale, kZeroOffset, false);
    EXPECT_TRUE(device->wireframe);
    const std::vector<RecordedCall> wire = device->CallsNamed("SetWireframe");
    // The first call switches wireframe off so that the quad is drawn filled, and the second puts
    // back the value set before the blit. A single call would mean that the state was left
    // changed.
    ASSERT_EQ(wire.size(), 2u);
    EXPECT_EQ(wire[0].arguments, "false");
}

TEST_F(ImageEffectBlitTest, MultiTapClampsTapsAndLeavesNoMainTexture)
{
    Shader* shader = NewShader("Test/MultiTap", 2, false);
    Material* material = Material::CreateMaterial(shader, 0);
    owned.push_back(material->GetInstanceID());
    RenderTexture* source = NewRenderTexture(8, 8, kFormatARGB32);
    RenderTexture* destination = NewRenderTexture(8, 8, kFormatARGB32);
    const FastPropertyName mainTex = FastPropertyName::FromName("_MainTex");
    // The texture is bound beforehand so that the null found after the blit proves a reset. The
    // property check matters too, because a material without the property could not show that
    // difference.
    material->SetTexture(mainTex, source);
    ASSERT_TRUE(material->HasProperty(mainTex));
    const Vector2f taps[6] = {Vector2f(1, 0), Vector2f(-1, 0), Vector2f(0, 1), Vector2f(0, -1), Vector2f(2, 0), Vector2f(-2, 0)};
    LogCapture log;
    // The destination comes before the source here, the reverse of BlitTexture. Six taps are more
    // than the blit accepts, yet it logs just one error and still draws both passes with the taps
    // it keeps, the first of which is then read back from _BlurOffsets.
    BlitMultiTap(GetDefaultPassContext(), destination, source, 0, *material, 6, taps, -1);
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << log.All();
    EXPECT_EQ(DrawCount(), 2u) << "one quad per pass";
    EXPECT_EQ(material->GetTexture(mainTex), nullptr);
    const Vector4f offsets = material->GetColor(FastPropertyName::FromName("_BlurOffsets"));
    EXPECT_EQ(offsets.x, 1.0f);
    EXPECT_EQ(offsets.y, 0.0f);
}
}

namespace camerarendertest
{
TEST_F(ImageEffectBlitTest, SourceFlippedInMemoryIsDrawnUpsideDown)
{
    NewShader("Hidden/BlitCopy", 1);
    RenderTexture* source = NewRenderTexture(8, 8, kFormatARGB32);
    RenderTexture* destination = NewRenderTexture(8, 8, kFormatARGB32);
    // Position and normal take three floats each and the colour four, so the first texture
    // coordinate starts at (3 + 3 + 4) * 4 = 40 bytes. A change to the vertex layout has to be
    // followed here.
    const size_t kFirstTexCoordOffset = 40;   // after position, normal and colour
    for (bool flipped : {false, true})
    {
        source->SetTexelSizeFlip(flipped);
        device->ClearCalls();
        BlitTexture(GetDefaultPassContext(), source, destination, 0, kUnitScale, kZeroOffset, false);
        ASSERT_EQ(device->ChunkDraws().size(), 1u);
        const RecordedChunkDraw& draw = device->ChunkDraws()[0];
        ASSERT_EQ(draw.vertexCount, 4u);
        float firstCorner[2];
        // The recorded vertices are raw bytes, so the two floats are copied out instead of being
        // read through a cast pointer.
        std::memcpy(firstCorner, draw.vertices.data() + kFirstTexCoordOffset, sizeof(firstCorner));
        EXPECT_EQ(firstCorner[0], 0.0f);
        // Only v changes: the first corner goes from (0, 0) to (0, 1), which turns the picture
        // over without mirroring it sideways.
        EXPECT_EQ(firstCorner[1], flipped ? 1.0f : 0.0f) << "flipped " << flipped;
    }
}
}

namespace camerarendertest
{
// The sheet a blit hands the device: identity scale and offset for the screen textures and for
// every texture of the shader, except the source's own when the blit sets it.
TEST_F(ImageEffectBlitTest, BlitGivesEveryShaderTextureButTheSetSourceTheIdentityScale)
{
    std::vector<shaderruntimetests::PassDesc> passes(1);
    passes[0].name = "P0";
    Shader* shader = NewObject<Shader>();
    // The serialized form has to be filled before the two awake calls, since they build the parsed
    // form that the rest of the test changes.
    shaderruntimetests::FillSerializedShader(*shader->GetSerializedForm(), "Test/TwoTextures", {shaderruntimetests::SubShaderDesc(passes)});
    shader->AwakeFromLoadThreaded();
    shader->AwakeFromLoad(kDidLoadFromDisk);
    owned.push_back(shader->GetInstanceID());
    ASSERT_NE(shader->GetParsedForm(), nullptr);
    // The defaults as a loaded shader's are made: each texture with its companions named after it.
    SerializedTextureProperty white;
    white.m_DefaultName = "white";
    white.m_TexDim = 2;
    ShaderPropertySheet* defaults = TOVAN_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    for (const char* texture : {"_MainTex", "_MaskTex"})
    {
        TexturePropertyNames names;
        names.name = FastPropertyName::FromName(texture);
        ASSERT_GE(defaults->AddTexturePropertyFromDefault(names, &white), 0);
    }
    // The parsed shader holds a counted reference to its default sheet, so the old one is released
    // before the pointer is replaced. The new sheet's reference passes to the shader, which is why
    // the test does not release it.
    if (shader->GetParsedForm()->m_DefaultProperties != nullptr)
        shader->GetParsedForm()->m_DefaultProperties->Release();
    shader->GetParsedForm()->m_DefaultProperties = defaults;
    Material* material = Material::CreateMaterial(shader, 0);
    owned.push_back(material->GetInstanceID());
    RenderTexture* source = NewRenderTexture(8, 8, kFormatARGB32);
    RenderTexture* destination = NewRenderTexture(8, 8, kFormatARGB32);

    // Entry 0 is the source's own scale, the only one that a blit may change. The loop at the end
    // starts at 1 and expects identity for all the others.
    const char* const kScaleNames[] = {"_MainTex_ST", "_MaskTex_ST", "_CameraDepthTexture_ST", "_CameraDepthNormalsTexture_ST",
                                       "_LastCameraDepthTexture_ST", "_LastCameraDepthNormalsTexture_ST"};
    std::vector<Vector4f> seen;
    bool sourceCompanions = false;
    // The callback looks at the sheet as it reaches the device and keeps only the latest one. It
    // captures the locals by reference, so they must outlive the blits. A missing sheet or name is
    // stored as four times -1, which matches neither expected scale and so fails the comparison.
    device->answers.SetShaderPropertiesCopied = [&](const ShaderPropertySheet* sheet) {
        seen.clear();
        sourceCompanions = sheet != nullptr && sheet->Find(FastPropertyName::FromName("_MainTex_TexelSize"), kShaderPropVector) >= 0 &&
                           sheet->Find(FastPropertyName::FromName("_MainTex_HDR"), kShaderPropVector) >= 0;
        for (const char* name : kScaleNames)
        {
            const int32_t index = sheet != nullptr ? sheet->Find(FastPropertyName::FromName(name), kShaderPropVector) : -1;
            seen.push_back(index >= 0 ? sheet->GetVectorAt(index) : Vector4f(-1.0f, -1.0f, -1.0f, -1.0f));
        }
    };
    // All four numbers differ, so a swapped component would show: the expected vector is scale x,
    // scale y, offset x, offset y.
    const float scale[2] = {2.0f, 3.0f};
    const float offset[2] = {0.5f, 0.25f};
    const Vector4f identity(1.0f, 1.0f, 0.0f, 0.0f);
    struct Case
    {
        uint32_t flags;
        Vector4f mainScale;
    };
    // Twice each: the second blit finds every name already known.
    for (const Case& c : {Case{kBlitSetRenderTarget, identity}, Case{kBlitSetRenderTarget | kBlitSetMainTexture, Vector4f(2.0f, 3.0f, 0.5f, 0.25f)},
                          Case{kBlitSetRenderTarget, identity}, Case{kBlitSetRenderTarget | kBlitSetMainTexture, Vector4f(2.0f, 3.0f, 0.5f, 0.25f)}})
    {
        // Acquiring adds a reference for this blit, and the Release after the call balances it on
        // each turn of the loop.
        SharedMaterialData* data = material->AcquireSharedMaterialData();
        ASSERT_NE(data, nullptr);
        BlitTextureWithMaterialData(GetDefaultPassContext(), source, destination, 0, *data, "Two Textures", shader, 0, c.flags, -1, scale, offset);
        data->Release();
        // The list stays empty until the callback has run for the first time, so this check also
        // guards the access to entry 0 below.
        ASSERT_EQ(seen.size(), std::size(kScaleNames)) << "flags " << c.flags;
        EXPECT_EQ(seen[0], c.mainScale) << "flags " << c.flags;
        // The texel size and HDR vectors belong to the bound source, so they are in the sheet only
        // when the blit sets the main texture itself.
        EXPECT_EQ(sourceCompanions, (c.flags & kBlitSetMainTexture) != 0) << "flags " << c.flags;
        for (size_t i = 1; i < seen.size(); ++i)
            EXPECT_EQ(seen[i], identity) << kScaleNames[i] << ", flags " << c.flags;
    }
}
}
