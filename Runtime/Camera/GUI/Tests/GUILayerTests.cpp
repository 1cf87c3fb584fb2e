/*
 * Tests GUI elements and the layer that draws and hit-tests them, using a recording device instead
 * of a real one. Elements join and leave through a queue that GUILayer::RenderGUIElements settles,
 * so the tests render once before they look at the registered count or ask a layer for a hit.
 * Drawing is judged by the calls the device recorded and by the state it is left in. The fixture
 * owns whatever the helpers create and drains the queue before and after each test, because
 * registration outlives a single test.
 */
#include <gtest/gtest.h>
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Camera/GUI/GUILayer.h"
#include "Runtime/Camera/GUI/GUITexture.h"
#include "Runtime/Camera/GUI/GUITextureDrawing.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/Shaders/MaterialTestSupport.h"

namespace
{
class GUILayerTest : public materialtests::MaterialFixture
{
protected:
    void SetUp() override
    {
        MaterialFixture::SetUp();
        mapper = NewObject<ScriptMapper>();
        // The mapper has to be in its slot and hold a shader of this exact name, or
        // GetGUITextureDefaultMaterial finds nothing and returns null.
        SetManagerInContext(kScriptMapperSlot, mapper);
        materialtests::DeclaredProperties properties;
        properties.textures = {"_MainTex"};
        mapper->AddShader(*MakeShader("Hidden/Internal-GUITexture", properties));
        // Drain what earlier tests left queued.
        GUILayer::RenderGUIElements(0, GetDefaultPassContext(), Rectf(0.0f, 0.0f, 128.0f, 128.0f));
    }
    // The order matters: elements go first, a rendering then settles their queued departures, and
    // only after that are the textures they used destroyed.
    void TearDown() override
    {
        for (GameObject* go : objects)
            DestroyGameObjectHierarchy(*go);
        GUILayer::RenderGUIElements(0, GetDefaultPassContext(), Rectf(0.0f, 0.0f, 128.0f, 128.0f));
        for (Object* object : owned)
            DestroySingleObject(object);
        // The remembered material belongs to this test's shader; forgetting it makes the next test
        // build one from its own mapper.
        ForgetGUITextureDefaultMaterial();
        SetManagerInContext(kScriptMapperSlot, nullptr);
        DestroySingleObject(mapper);
        MaterialFixture::TearDown();
    }
    // The element is only queued when this returns; a rendering has to follow before it counts as
    // registered. TearDown destroys its game object.
    GUITexture* NewElement(const Vector3f& position, const Vector3f& scale)
    {
        GameObject* go = CreateGameObject("Element", "Transform", "GUITexture", nullptr);
        objects.push_back(go);
        Transform* transform = go->QueryComponent<Transform>();
        transform->SetLocalPosition(position);
        transform->SetLocalScale(scale);
        return go->QueryComponent<GUITexture>();
    }

    Texture2D* NewTexture(int width, int height, int flags, int mipCount)
    {
        Texture2D* texture = NewObject<Texture2D>();
        // EXPECT is used because ASSERT returns without a value and so cannot stand in a function
        // that returns a pointer.
        EXPECT_TRUE(texture->InitTexture(width, height, TextureFormat::RGBA32, flags, 1, mipCount, 0));
        owned.push_back(texture);
        return texture;
    }

    ScriptMapper* mapper = nullptr;
    std::vector<GameObject*> objects;
    std::vector<Object*> owned;
};

// With a side of 128 and the fractions used below, the products are exact in floating point, so
// rectangles can be compared for equality.
const Rectf kCamera(0.0f, 0.0f, 128.0f, 128.0f);

TEST_F(GUILayerTest, ScreenRectsFollowPositionScaleAndInset)
{
    // The position is the centre as a fraction of the camera rectangle and the scale is the size:
    // 0.5 * 128 - 64 = 0, with a width of 128.
    GUITexture* whole = NewElement(Vector3f(0.5f, 0.5f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(whole->GetScreenRect(kCamera), Rectf(0.0f, 0.0f, 128.0f, 128.0f));
    // With scale 0 only the inset gives a size: the centre 64 plus -32 starts the rectangle at 32,
    // and it is 64 wide.
    GUITexture* inset = NewElement(Vector3f(0.5f, 0.5f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f));
    inset->SetPixelInset(Rectf(-32.0f, -32.0f, 64.0f, 64.0f));
    EXPECT_EQ(inset->GetScreenRect(kCamera), Rectf(32.0f, 32.0f, 64.0f, 64.0f));
    // The lower edges are inside, the upper ones outside.
    EXPECT_TRUE(inset->HitTest(Vector2f(32.0f, 32.0f), kCamera));
    // The x of 96 is exactly 32 + 64, the upper edge, while y 50 lies well inside, so x alone
    // decides the answer.
    EXPECT_FALSE(inset->HitTest(Vector2f(96.0f, 50.0f), kCamera));
}

TEST_F(GUILayerTest, JoiningAndLeavingTakeEffectAtTheNextRendering)
{
    const size_t before = GetRegisteredGUIElementCount();
    GUITexture* element = NewElement(Vector3f(0.5f, 0.5f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(GetRegisteredGUIElementCount(), before) << "queued only";
    GUILayer::RenderGUIElements(~0u, GetDefaultPassContext(), kCamera);
    EXPECT_EQ(GetRegisteredGUIElementCount(), before + 1);

    // Enabled and disabled in one frame: no trace after the next rendering.
    GUITexture* flicker = NewElement(Vector3f(0.5f, 0.5f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    flicker->SetEnabled(false);
    // This element was already registered, so the next rendering has to remove it as well as drop
    // the one that never joined.
    element->SetEnabled(false);
    GUILayer::RenderGUIElements(~0u, GetDefaultPassContext(), kCamera);
    EXPECT_EQ(GetRegisteredGUIElementCount(), before);
}

// A layer's hit test in a 128 x 128 camera target: the greatest local z wins, the lower instance
// id on a tie; layer 2 is drawn but never hit; a point outside the camera's viewport answers null
// even where an element's rect reaches.
TEST_F(GUILayerTest, HitTestTakesTheNearestElementOnTheCamerasLayers)
{
    RenderTexture* target = NewObject<RenderTexture>();
    target->SetWidth(128);
    target->SetHeight(128);
    owned.push_back(target);
    GameObject* cameraObject = CreateGameObject("Camera", "Transform", "Camera", "GUILayer", nullptr);
    objects.push_back(cameraObject);
    Camera* camera = cameraObject->QueryComponent<Camera>();
    camera->SetTargetTexture(target);
    GUILayer* layer = cameraObject->QueryComponent<GUILayer>();

    GUITexture* first = NewElement(Vector3f(0.5f, 0.5f, 1.0f), Vector3f(1.0f, 1.0f, 1.0f));
    GUITexture* second = NewElement(Vector3f(0.5f, 0.5f, 1.0f), Vector3f(1.0f, 1.0f, 1.0f));
    GUITexture* hidden = NewElement(Vector3f(0.5f, 0.5f, 5.0f), Vector3f(1.0f, 1.0f, 1.0f));
    // At z 5 this element would win every hit if its layer were not left out.
    hidden->GetGameObject().SetLayer(2);
    GUITexture* low = NewElement(Vector3f(0.25f, 0.25f, 0.0f), Vector3f(0.25f, 0.25f, 1.0f));
    // Registers the queued elements; the hit tests below depend on it.
    GUILayer::RenderGUIElements(~0u, GetDefaultPassContext(), kCamera);

    // Which of the two has the lower id is not assumed. The cast gives both branches of the
    // conditional the common type GUIElement*.
    GUIElement* expectedTie = first->GetInstanceID() < second->GetInstanceID() ? static_cast<GUIElement*>(first) : second;
    EXPECT_EQ(layer->HitTest(Vector2f(64.0f, 64.0f)), expectedTie);
    // The low element covers 16 to 48 on both axes, since its centre is 32 and its size 32. The
    // point therefore lies in it and in the full-size ones, and z has to decide.
    EXPECT_EQ(layer->HitTest(Vector2f(30.0f, 30.0f)), expectedTie) << "z 1 lies above z 0";
    // Only the left half of the target is the camera's viewport now.
    camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 1.0f));
    // The viewport now ends at x 64, so 100 is outside it although the full-size elements still
    // reach there.
    EXPECT_EQ(layer->HitTest(Vector2f(100.0f, 64.0f)), nullptr);
    (void)low;
}

// Each value is first moved away from its default, so a Reset that missed one would show.
TEST_F(GUILayerTest, ResetGivesTheNeutralColourAndNoInsetOrBorders)
{
    GUITexture* element = NewElement(Vector3f(0.5f, 0.5f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    element->SetColor(ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    element->SetPixelInset(Rectf(1.0f, 2.0f, 3.0f, 4.0f));
    element->SetBorders(1, 2, 3, 4);
    element->Reset();
    EXPECT_EQ(element->GetColor(), ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(element->GetPixelInset(), Rectf());
    EXPECT_EQ(element->GetLeftBorder() + element->GetRightBorder() + element->GetTopBorder() + element->GetBottomBorder(), 0);
}

TEST_F(GUILayerTest, AnElementDrawsItsGridAndATextureWithoutDataDrawsNothing)
{
    Texture2D* texture = NewObject<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(16, 16, TextureFormat::RGBA32, 0, 1, 1, 0));
    owned.push_back(texture);
    GUITexture* element = NewElement(Vector3f(0.5f, 0.5f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    element->SetTexture(texture);
    ASSERT_NE(element->GetPropertySheet(), nullptr);
    // A copy taken before the draw, compared entry by entry afterwards.
    const Matrix4x4f projection = device.GetProjectionMatrix();
    element->RenderGUIElement(kCamera, GetDefaultPassContext());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(device.GetProjectionMatrix()[i], projection[i]) << "the device's matrices come back";

    // InitTexture is not called on this one, so it has no data and its size is 0.
    Texture2D* empty = NewObject<Texture2D>();
    owned.push_back(empty);
    element->SetTexture(empty);
    // Forgets the calls of the first draw, which did set the projection; the count below then
    // covers the second draw alone.
    device.ClearCalls();
    element->RenderGUIElement(kCamera, GetDefaultPassContext());
    EXPECT_EQ(device.Count("SetProjectionMatrix"), 0u) << "a texture of size 0 skips the element";
}

// Only elements whose layer is on the culling mask are drawn: each drawn element takes one chunk of
// the dynamic buffer.
TEST_F(GUILayerTest, OnlyElementsOnTheCullingMaskAreDrawn)
{
    Texture2D* texture = NewTexture(16, 16, 0, 1);
    // Layer 4 appears twice and is the one masked out, leaving the elements on layers 0 and 5,
    // hence two chunks.
    for (int layer : {0, 4, 5, 4})
    {
        GUITexture* element = NewElement(Vector3f(0.5f, 0.5f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
        element->GetGameObject().SetLayer(layer);
        element->SetTexture(texture);
    }
    device.ClearCalls();
    GUILayer::RenderGUIElements(~(1u << 4), GetDefaultPassContext(), kCamera);
    EXPECT_EQ(device.Count("DynamicVBO::GetChunk"), 2u);
}

// The element's sheet is rebuilt when what it was built for changes: the texture, the texture's
// data size, or the effective mip limit (the master limit, for a texture with mipmaps only). The
// old sheet is retained during each case, so a rebuilt sheet cannot reuse its address.
TEST_F(GUILayerTest, TheSheetIsRebuiltWhenTheTextureItsSizeOrItsMipLimitChanges)
{
    // One change made between two draws, with the expected outcome. The lambdas capture nothing,
    // so they convert to the plain function pointer; a failed ASSERT inside one leaves only that
    // lambda, not the test.
    struct Case
    {
        const char* change;
        bool mipmapped;
        void (*apply)(GUITexture& element, Texture2D& texture, Texture2D& other);
        bool rebuilt;
    };
    const Case cases[] = {
        {"nothing", false, [](GUITexture&, Texture2D&, Texture2D&) {}, false},
        {"another texture", false, [](GUITexture& element, Texture2D&, Texture2D& other) { element.SetTexture(&other); }, true},
        {"the data width", false, [](GUITexture&, Texture2D& texture, Texture2D&) { ASSERT_TRUE(texture.Resize(32, 16, TextureFormat::RGBA32, false)); }, true},
        {"the data height", false, [](GUITexture&, Texture2D& texture, Texture2D&) { ASSERT_TRUE(texture.Resize(16, 8, TextureFormat::RGBA32, false)); }, true},
        {"the master limit, with mipmaps", true, [](GUITexture&, Texture2D&, Texture2D&) { Texture::SetMasterTextureLimit(1, false); }, true},
        {"the master limit, without mipmaps", false, [](GUITexture&, Texture2D&, Texture2D&) { Texture::SetMasterTextureLimit(1, false); }, false},
    };
    // The master limit is global, so it is saved here and restored after every case; otherwise the
    // first limit case would carry over into the next.
    const int32_t masterLimit = Texture::GetMasterTextureLimit();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.change);
        Texture2D* texture = c.mipmapped ? NewTexture(16, 16, kTextureCreateMipMaps, -1) : NewTexture(16, 16, 0, 1);
        // Checks the premise of the case: the two limit cases differ only in whether the texture
        // has mipmaps.
        ASSERT_EQ(texture->HasMipMap(), c.mipmapped);
        Texture2D* other = NewTexture(16, 16, 0, 1);
        GUITexture* element = NewElement(Vector3f(0.5f, 0.5f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
        element->SetTexture(texture);
        // This first draw settles the sheet for the starting state, which is the one the second
        // draw is compared with.
        element->RenderGUIElement(kCamera, GetDefaultPassContext());
        ShaderPropertySheet* before = const_cast<ShaderPropertySheet*>(element->GetPropertySheet());
        ASSERT_NE(before, nullptr);
        before->Retain();

        c.apply(*element, *texture, *other);
        element->RenderGUIElement(kCamera, GetDefaultPassContext());
        EXPECT_NE(element->GetPropertySheet(), nullptr);
        EXPECT_EQ(element->GetPropertySheet() != before, c.rebuilt);

        // Gives back the reference taken above, once the comparison no longer needs the old
        // address to stay occupied.
        before->Release();
        Texture::SetMasterTextureLimit(masterLimit, false);
    }
}
}
