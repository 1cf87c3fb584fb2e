// The Meta pass's control vectors as the device sees them: each draw of a mesh renderer's Meta
// pass on the recording device takes the global property values the draw reaches the device
// with, for albedo, albedo with the vertex control's x flag and emission.
#include <gtest/gtest.h>
#include <limits>
#include <vector>
#include "Runtime/GI/Enlighten/Inputs/GIAlbedoRenderer.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SharedVertexFormat.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/Camera/StagePrograms.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"

namespace gimetacontrols
{
// Both vectors are copied at the moment of the draw, because the globals are cleared again before
// DrawMetaPassObjects() returns.
struct ControlsAtDraw
{
    Vector4f vertex;
    Vector4f fragment;
};

// A global vector as the default pass context holds it, or NaNs when it is not there.
Vector4f GlobalVector(const char* name)
{
    // NaN compares unequal to everything, itself included, so a property that was never set fails
    // each EXPECT_EQ. Returning zeros instead would let it pass for a cleared control.
    const ShaderPropertySheet* globals = GetDefaultPassContext().properties;
    const int32_t index = globals != nullptr ? globals->Find(FastPropertyName::FromName(name), kShaderPropVector) : -1;
    const float missing = std::numeric_limits<float>::quiet_NaN();
    return index >= 0 ? globals->GetVectorAt(index) : Vector4f(missing, missing, missing, missing);
}

// Builds one quad with a single Meta pass material on a recording device, whose draw hook reads
// the control globals. The test body then needs only to call DrawMetaPassObjects() and look at
// `draws`.
class GIMetaPassControlsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rendertest::EnsureRendererEnvironment();
        shaderruntimetests::EnsureShaderObjectModel();
        (void)shaderruntimetests::InstallErrorShader();
        AnswerGpuPrograms(device);
        // The device is installed both globally and for this thread before the pass context,
        // shader and mesh are made, so that they all meet the recording device.
        SetGfxDevice(&device);
        SetThreadGfxDevice(&device);
        CreateDefaultPassContext();
        // The hook captures the fixture by pointer, which holds because the device is a member and
        // cannot outlive it. It reads the globals during the draw call, the one time when they
        // show what the draw would use.
        device.answers.DrawBuffers = [this](GfxBuffer*, const VertexStreamSource*, int, const DrawBuffersRange*, int, VertexDeclaration*) {
            draws.push_back({GlobalVector("tovan_MetaVertexControl"), GlobalVector("tovan_MetaFragmentControl")});
        };

        shaderruntimetests::PassDesc meta;
        // This tag is what makes it a Meta pass. It is the shader's only pass, so a recorded draw
        // cannot have come from another one.
        meta.tags = {{"LightMode", "Meta"}};
        shader = shaderruntimetests::MakeLoadedShader("GIMetaPassControlsTest/Meta", {shaderruntimetests::SubShaderDesc{{meta}}});
        GiveStagePrograms(*shader);
        material = Material::CreateMaterial(shader, 0);
        // Realtime emissive, so that emission renders draw it too.
        material->SetLightmapFlags(1);

        mesh = NewObject<Mesh>();
        const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
        mesh->SetVertices(positions, 4);
        // Two triangles in one submesh, with one material on the renderer, give exactly one draw
        // for each render.
        const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
        ASSERT_TRUE(mesh->SetIndices16(triangles, 6, 0, kMeshTopologyTriangles));
        GameObject* gameObject = NewObject<GameObject>();
        gameObject->AppendComponent(NewObject<Transform>());
        MeshFilter* filter = NewObject<MeshFilter>();
        renderer = NewObject<MeshRenderer>();
        gameObject->AppendComponent(filter);
        gameObject->AppendComponent(renderer);
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(MaterialReference::FromInstanceID(material->GetInstanceID()), 0);
        filter->SetSharedMesh(mesh->GetInstanceID());
        // The mesh is set on the filter, not on the renderer, so this confirms that it got across.
        // Without it a later lack of draws would be hard to explain.
        ASSERT_EQ(renderer->GetCachedMesh(), mesh);
        objects.push_back(MetaPassObject{renderer->GetInstanceID(), Vector4f(1, 1, 0, 0), {1, 1}, {0, 0}});
    }
    void TearDown() override
    {
        // Users go before what they use: the renderer before its mesh and material, the material
        // before its shader. The device is unset last, as the steps before it may still need one.
        rendertest::DestroyRendererObject(renderer);
        DestroySingleObject(mesh);
        DestroySingleObject(material);
        DestroySingleObject(shader);
        // Declarations made for this device must not outlive it.
        GetVertexFormatManager().ClearDeclarationCaches();
        DestroyDefaultPassContext();
        shaderruntimetests::UninstallErrorShader();
        // The device is a member of the fixture and dies with it, so both pointers are cleared
        // here to keep later tests from reaching a dead device.
        SetThreadGfxDevice(nullptr);
        SetGfxDevice(nullptr);
    }

    RecordingGfxDevice device;
    Shader* shader = nullptr;
    Material* material = nullptr;
    Mesh* mesh = nullptr;
    MeshRenderer* renderer = nullptr;
    MetaPassObjectList objects{kMemTempAlloc};
    std::vector<ControlsAtDraw> draws;
};
}

using gimetacontrols::GIMetaPassControlsTest;

namespace gimetacontrols
{
// Compares component by component so that a failure names the vector and the index that differ.
void ExpectVector(const Vector4f& actual, const Vector4f& expected, const char* what)
{
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(actual[c], expected[c]) << what << " component " << c;
}
}

TEST_F(GIMetaPassControlsTest, EachKindDrawsWithItsControlVectorsAndLeavesThemCleared)
{
    // The x flag moves the vertex control from (0, 1, 0, 0) to (1, 0, 0, 0): x is set in place of
    // y, not added to it. The fragment control follows the output instead, x for albedo and y for
    // emission.
    struct Case
    {
        const char* name;
        int32_t kind;
        uint32_t flags;
        Vector4f vertex, fragment;
    } cases[] = {
        {"albedo", kGIRenderAlbedo, kGIMetaOutputAlbedo, Vector4f(0, 1, 0, 0), Vector4f(1, 0, 0, 0)},
        {"albedo, vertex control x", kGIRenderAlbedo, kGIMetaOutputAlbedo | kGIMetaVertexControlX, Vector4f(1, 0, 0, 0), Vector4f(1, 0, 0, 0)},
        {"emission", kGIRenderEmission, kGIMetaOutputRealtimeEmission, Vector4f(0, 1, 0, 0), Vector4f(0, 1, 0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Drops the previous case's draw, which would otherwise make the count 2 and leave stale
        // values at index 0.
        draws.clear();
        DrawMetaPassObjects(c.flags, objects, c.kind);
        // Must be an ASSERT, as draws[0] is read right after it and does not exist if nothing was
        // drawn.
        ASSERT_EQ(draws.size(), 1u) << "one draw of the quad's Meta pass";
        gimetacontrols::ExpectVector(draws[0].vertex, c.vertex, "tovan_MetaVertexControl");
        gimetacontrols::ExpectVector(draws[0].fragment, c.fragment, "tovan_MetaFragmentControl");
        // Later passes of other renders must not see the Meta pass's controls.
        gimetacontrols::ExpectVector(gimetacontrols::GlobalVector("tovan_MetaVertexControl"), Vector4f(0, 0, 0, 0), "vertex control after");
        // The check needs real zeros: a property removed from the globals would come back as NaN
        // and fail. The clearing also keeps one case's controls from leaking into the next.
        gimetacontrols::ExpectVector(gimetacontrols::GlobalVector("tovan_MetaFragmentControl"), Vector4f(0, 0, 0, 0), "fragment control after");
    }
}
