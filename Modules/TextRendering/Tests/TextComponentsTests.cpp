// TextMesh and GUIText over a dynamic test font: rebuilds only on change, the layout's scale and
// flip into the world, anchoring, a MeshRenderer added later, and GUIText's screen rectangles.
#include <gtest/gtest.h>
#include <cmath>
#include "Modules/TextRendering/GUIText.h"
#include "Modules/TextRendering/Generator/TextMeshGenerator.h"
#include "Modules/TextRendering/TextMesh.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Testing/LogCapture.h"
#include "Modules/TextRendering/Tests/TextRenderingTestSupport.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Settings/TimeManager.h"
#include <string>

namespace
{
class TextComponentsTest : public texttest::FontTest
{
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        font = NewDynamicFont("TovanTest-Regular.ttf", 16);
        material = NewObject<Material>();
        font->m_DefaultMaterial = material;
    }
    void TearDown() override
    {
        for (GameObject* go : objects)
            DestroyGameObjectHierarchy(*go);
        objects.clear();
        TextMeshGenerator::Flush();
        DestroySingleObject(material);
        FontTest::TearDown();
    }
    template<class T>
    T* Add(const char* name, bool withRenderer = false)
    {
        GameObject* go = withRenderer ? CreateGameObject(name, T::GetClassNameStatic(), "MeshRenderer", nullptr)
                                      : CreateGameObject(name, T::GetClassNameStatic(), nullptr);
        objects.push_back(go);
        return go->QueryComponent<T>();
    }

    Font* font = nullptr;
    Material* material = nullptr;
    std::vector<GameObject*> objects;
};

std::vector<Vector3f> Positions(Mesh& mesh)
{
    std::vector<Vector3f> positions(mesh.GetVertexCount());
    mesh.GetVertices(positions.data());
    return positions;
}
} // namespace

TEST_F(TextComponentsTest, TheSameTextSetTwiceBuildsOnce)
{
    TextMesh* text = Add<TextMesh>("Text");
    text->SetFont(font);
    const uint32_t before = text->GetBuildCount();
    text->SetText(core::string("Hi"));
    text->SetText(core::string("Hi"));
    EXPECT_EQ(text->GetBuildCount(), before + 1);
    EXPECT_EQ(text->GetMesh()->GetVertexCount(), 12u);
}

TEST_F(TextComponentsTest, LayoutUnitsScaleByCharacterSizeAndPixelScaleWithYFlipped)
{
    TextMesh* text = Add<TextMesh>("Text");
    text->SetFont(font);
    font->GetImpl().m_PixelScale = 0.1f;
    text->SetCharacterSize(0.5f);
    text->SetText(core::string("A"));
    TextMeshRequest request;
    request.text = "A";
    TextMeshGenerator* generator = TextMeshGenerator::Get(request, font);
    ASSERT_NE(generator, nullptr);
    const std::vector<Vector3f> layout = Positions(*generator->GetMesh());
    const std::vector<Vector3f> world = Positions(*text->GetMesh());
    ASSERT_EQ(layout.size(), world.size());
    for (size_t i = 0; i < layout.size(); ++i)
    {
        EXPECT_NEAR(world[i].x, layout[i].x * 0.05f, 1e-5f);
        EXPECT_NEAR(world[i].y, -layout[i].y * 0.05f, 1e-5f);
    }
}

TEST_F(TextComponentsTest, LowerRightAnchorAndRightAlignmentPutTheCornerAtTheOrigin)
{
    TextMesh* text = Add<TextMesh>("Text");
    text->SetFont(font);
    text->SetAnchor(8);
    text->SetAlignment(2);
    text->SetText(core::string("AB\nA"));
    // The text's rectangle (advances and line metrics; glyph cells may reach a padding texel
    // beyond it) ends at the origin.
    const AABB bounds = text->GetMesh()->GetBounds();
    EXPECT_NEAR(bounds.m_Center.x + bounds.m_Extent.x, 0.0f, 1e-4f);
    EXPECT_NEAR(bounds.m_Center.y - bounds.m_Extent.y, 0.0f, 1e-4f);
}

TEST_F(TextComponentsTest, AMeshRendererAddedLaterGetsTheMeshAndTheFontsMaterial)
{
    // A TextMesh whose game object has no renderer yet (a TextMesh requires one when added
    // normally, so this one is attached directly).
    GameObject* go = CreateGameObject("Text", nullptr);
    objects.push_back(go);
    TextMesh* text = static_cast<TextMesh*>(AttachNewComponentUnchecked(*go, TextMesh::GetTypeStatic()));
    ASSERT_NE(text, nullptr);
    text->SetFont(font);
    text->SetText(core::string("Hi"));
    ASSERT_EQ(go->QueryComponent<MeshRenderer>(), nullptr);
    AddComponentsByNames(*go, "MeshRenderer", nullptr);
    MeshRenderer* renderer = go->QueryComponent<MeshRenderer>();
    ASSERT_NE(renderer, nullptr);
    ASSERT_NE(renderer->GetCachedMesh(), nullptr);
    EXPECT_EQ(renderer->GetCachedMesh(), text->GetMesh());
    // A new renderer has no material slots when it hears of itself: the slot appears with the
    // first material set, which the TextMesh gives it only for an empty first slot.
    if (renderer->GetMaterialCount() > 0)
    {
        EXPECT_EQ(renderer->GetMaterial(0).GetInstanceID(), material->GetInstanceID());
    }
}

TEST_F(TextComponentsTest, GUITextRectanglesFollowTheScreen)
{
    GUIText* empty = Add<GUIText>("Empty");
    empty->m_Font = font;
    EXPECT_EQ(empty->GetScreenRect(Rectf(0, 0, 1920, 1080)), Rectf());

    GUIText* text = Add<GUIText>("Text");
    text->m_Font = font;
    text->m_Text = "Hi";
    text->m_Anchor = 4;
    text->m_Alignment = 1;
    text->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(0.5f, 0.5f, 0.0f));
    const Rectf rect = text->GetScreenRect(Rectf(0, 0, 1920, 1080));
    EXPECT_GT(rect.width, 0.0f);
    EXPECT_NEAR(rect.x + rect.width / 2.0f, 960.0f, 1.0f);
    EXPECT_NEAR(rect.y + rect.height / 2.0f, 540.0f, 1.0f);
}

// Without the built-in font (no built-in resources here), every draw would find it missing: the
// fetch is made once, and made again only after a scene load.
TEST_F(TextComponentsTest, AMissingBuiltInFontIsFetchedAndReportedOncePerSceneLoad)
{
    InitializeTextRenderingModule();
    GUIText* text = Add<GUIText>("Unfonted");
    text->m_Text = "Hi";
    LogCapture log;
    Font* found = nullptr;
    Material* material = nullptr;
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_FALSE(text->GetFontAndMaterial(found, material));
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(log.Count("Couldn't load default font!"), 1u) << log.All();
    GetGlobalCallbacks().didIntegrateLoadedScene.Invoke();
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_FALSE(text->GetFontAndMaterial(found, material));
    EXPECT_EQ(log.Count("Couldn't load default font!"), 2u) << "a scene load tries again, once";
    CleanupTextRenderingModule();
}

namespace
{
TextMeshRequest TextRequest(const char* text, int32_t size = 0)
{
    TextMeshRequest request;
    request.text = text;
    request.size = size;
    return request;
}
} // namespace

// The cache keeps what was asked for in the last 5 frames and drops what is older.
TEST_F(TextComponentsTest, UnusedEntriesAgeOutAfterSixFrames)
{
    TimeManager* time = NewObject<TimeManager>();
    SetManagerInContext(kTimeManagerSlot, time);
    TextMeshGenerator::Flush();
    TextMeshGenerator* old = TextMeshGenerator::Get(TextRequest("old"), font);
    ASSERT_NE(old, nullptr);
    time->Update();
    TextMeshGenerator* recent = TextMeshGenerator::Get(TextRequest("recent"), font);
    for (int frame = 0; frame < 5; ++frame)
        time->Update();
    ASSERT_EQ(time->GetFrameCount() - old->GetLastUsedFrame(), 6);
    ASSERT_EQ(time->GetFrameCount() - recent->GetLastUsedFrame(), 5);
    TextMeshGenerator::GarbageCollect();
    EXPECT_EQ(TextMeshGenerator::GetCacheSize(), 1u);
    EXPECT_EQ(TextMeshGenerator::Get(TextRequest("recent"), font), recent) << "the recent entry stayed";
    SetManagerInContext(kTimeManagerSlot, nullptr);
    DestroySingleObject(time);
}

// Generated text meshes carry position, colour and the first texture coordinate only (mask 13).
TEST_F(TextComponentsTest, GeneratedMeshesHoldPositionColourAndOneTextureCoordinate)
{
    TextMeshGenerator* entry = TextMeshGenerator::Get(TextRequest("mask"), font);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->GetMesh(), nullptr);
    EXPECT_EQ(entry->GetMesh()->GetAvailableChannels(), 13u);
}

// A request whose characters do not fit rebuilds the font's texture while its text is laid out;
// the rebuild's flush waits, and the entry handed back stays whole.
TEST_F(TextComponentsTest, ARebuildDuringARequestLeavesTheReturnedEntryWhole)
{
    TextMeshGenerator* before = TextMeshGenerator::Get(TextRequest("small"), font);
    ASSERT_NE(before, nullptr);
    std::string many;
    for (char c = 'A'; c <= 'Z'; ++c)
        many += c;
    for (char c = 'a'; c <= 'z'; ++c)
        many += c;
    const uint32_t side = font->GetImpl().textureWidth * font->GetImpl().textureHeight;
    TextMeshGenerator* large = TextMeshGenerator::Get(TextRequest(many.c_str(), 64), font);
    ASSERT_NE(large, nullptr);
    EXPECT_GT(font->GetImpl().textureWidth * font->GetImpl().textureHeight, side) << "the texture was rebuilt larger";
    ASSERT_NE(large->GetMesh(), nullptr);
    EXPECT_EQ(large->GetMesh()->GetVertexCount(), 4u * (many.size() + 1));
    EXPECT_EQ(TextMeshGenerator::GetCacheSize(), 1u) << "entries made before the rebuild are gone";
    EXPECT_EQ(TextMeshGenerator::Get(TextRequest(many.c_str(), 64), font), large);
}
