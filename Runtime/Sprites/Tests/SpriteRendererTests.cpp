// The sprite renderer as a component: the size a first sprite brings, the tiling warning, the
// transform scale kept across draw modes, the mask property, forgetting a destroyed sprite, the
// reset values, the rectangle a RectTransform fits to it, and the animation binding of its sprite.
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Sprites/SpriteReferenceBinding.h"
#include "Runtime/Sprites/SpriteRenderer.h"
#include "Runtime/Sprites/SpritesWiring.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Jobs/JobSystemFixture.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// The compiler joins the two literals into one line, which must match the logged text exactly to
// be counted.
const char kTilingWarning[] = "Sprite Tiling might not appear correctly because the Sprite used is not generated with Full Rect. To fix this, change the "
                              "Mesh Type in the Sprite's import setting to Full Rect";

// Calls the component directly, without a queue or a draw. What Create and NewRenderer return
// belongs to the fixture, so a test that destroys such an object itself must take it off the list.
class SpriteRendererTest : public JobSystemFixture
{
protected:
    void SetUp() override
    {
        JobSystemFixture::SetUp();
        rendertest::EnsureRendererEnvironment();
        texture = NewObject<Texture2D>();
        ASSERT_TRUE(texture->InitTexture(64, 64, TextureFormat::RGBA32, 0, 1, -1));
    }
    void TearDown() override
    {
        // Renderers go before the sprites they show, and the sprites before their texture.
        for (Renderer* renderer : renderers)
            rendertest::DestroyRendererObject(renderer);
        for (Sprite* sprite : sprites)
            DestroyObjectChecked(sprite, true);
        DestroyObjectChecked(texture, true);
        JobSystemFixture::TearDown();
    }
    // The size in units is pixels divided by pixelsPerUnit: 32 by 16 at 16 gives 2 by 1. The
    // rectangle starts at the corner of the 64 by 64 texture and has to fit inside it.
    Sprite* Create(float width, float height, float pixelsPerUnit)
    {
        char error[256] = {};
        Sprite* sprite = CreateSprite(*texture, Rectf(0, 0, width, height), Vector2f(0.5f, 0.5f), pixelsPerUnit, 0, kSpriteMeshTypeFullRect,
                                      Vector4f(0, 0, 0, 0), error, sizeof(error));
        EXPECT_NE(sprite, nullptr) << error;
        sprites.push_back(sprite);
        return sprite;
    }
    SpriteRenderer* NewRenderer(const char* name = "Sprite")
    {
        SpriteRenderer* renderer = rendertest::NewRendererObject<SpriteRenderer>(name);
        // Starts the renderer from its reset values: simple draw mode, size 1 by 1 and no mask
        // interaction.
        renderer->Reset();
        renderers.push_back(renderer);
        return renderer;
    }
    static Transform& TransformOf(SpriteRenderer& renderer) { return *renderer.GetGameObject().QueryComponent<Transform>(); }
    // Answers -1 when there is no property sheet or the property was not set, which keeps a
    // missing flag apart from a flag of 0.
    static float MaskProperty(const SpriteRenderer& renderer)
    {
        const ShaderPropertySheet* sheet = renderer.GetRendererData().customProperties;
        const int32_t index = sheet != nullptr ? sheet->Find(FastPropertyName::FromName("_MaskInteractionEnabled"), kShaderPropFloat) : -1;
        return index >= 0 ? sheet->GetFloatAt(index) : -1.0f;
    }

    Texture2D* texture = nullptr;
    std::vector<Sprite*> sprites;
    std::vector<Renderer*> renderers;
};
}

// Size and bounds part ways here. The first sprite sets the size to 2 by 1; the second is 4 by 4
// units and leaves it alone, while the simple bounds take half of the new width, 4 / 2 = 2.
TEST_F(SpriteRendererTest, AFirstSpriteBringsItsSizeAndAReplacementKeepsIt)
{
    Sprite* first = Create(32, 16, 16);
    Sprite* second = Create(64, 64, 16);
    SpriteRenderer* renderer = NewRenderer();
    renderer->SetSprite(first->GetInstanceID());
    EXPECT_EQ(renderer->GetCachedSprite(), first);
    EXPECT_FLOAT_EQ(renderer->GetSize().x, 2.0f);
    EXPECT_FLOAT_EQ(renderer->GetSize().y, 1.0f);
    EXPECT_TRUE(renderer->GetWasSpriteAssigned());
    renderer->SetSprite(second->GetInstanceID());
    EXPECT_EQ(renderer->GetCachedSprite(), second);
    EXPECT_FLOAT_EQ(renderer->GetSize().x, 2.0f) << "a live sprite was replaced";
    // Simple bounds follow the sprite.
    EXPECT_FLOAT_EQ(renderer->GetRendererData().localBounds.m_Extent.x, 2.0f);
}

TEST_F(SpriteRendererTest, ATightMeshSpriteWarnsOncePerSwitchToSlicedOrTiled)
{
    Sprite* sprite = Create(32, 32, 32);
    // Set by hand because Create makes full-rect sprites. With this bit the renderer reports that
    // it does not support tiling.
    sprite->GetRenderData().settingsRaw |= kSpriteTightMeshBit;
    SpriteRenderer* renderer = NewRenderer();
    renderer->SetSprite(sprite->GetInstanceID());
    EXPECT_FALSE(renderer->ShouldSupportTiling());
    LogCapture log;
    // The warning belongs to the change of mode. Going to sliced logs it, setting sliced again
    // does not, going back to simple does not, and going to tiled logs it a second time.
    renderer->SetDrawMode(kSpriteDrawModeSliced);
    renderer->SetDrawMode(kSpriteDrawModeSliced);
    EXPECT_EQ(log.Count(kTilingWarning), 1u);
    renderer->SetDrawMode(kSpriteDrawModeSimple);
    EXPECT_EQ(log.Count(kTilingWarning), 1u);
    renderer->SetDrawMode(kSpriteDrawModeTiled);
    EXPECT_EQ(log.Count(kTilingWarning), 2u);
}

TEST_F(SpriteRendererTest, SwitchingTheDrawModeKeepsTheWorldSize)
{
    Sprite* sprite = Create(32, 32, 32);
    SpriteRenderer* renderer = NewRenderer();
    renderer->SetSprite(sprite->GetInstanceID());
    // The odd z scale shows that the switch adjusts x and y alone.
    TransformOf(*renderer).SetLocalScale(Vector3f(1, 1, 3));
    // The sprite is 1 unit wide and simple mode ignores this size. Sliced mode draws it 2 wide, so
    // the x scale must become 1 / 2 = 0.5 to keep a world width of 1; y has the same size in both
    // modes and keeps its scale.
    renderer->SetSize(Vector2f(2, 1));
    renderer->SetDrawMode(kSpriteDrawModeSliced);
    Vector3f scale = TransformOf(*renderer).GetLocalScale();
    EXPECT_FLOAT_EQ(scale.x, 0.5f);
    EXPECT_FLOAT_EQ(scale.y, 1.0f);
    EXPECT_FLOAT_EQ(scale.z, 3.0f);
    // In sliced mode the bounds come from the size, 2 / 2 = 1, with a fixed 0.1 for the depth.
    const AABB& bounds = renderer->GetRendererData().localBounds;
    EXPECT_FLOAT_EQ(bounds.m_Extent.x, 1.0f);
    EXPECT_FLOAT_EQ(bounds.m_Extent.z, 0.1f);

    // Back to simple, then to sliced at a zero width: that axis keeps its scale, finite.
    renderer->SetDrawMode(kSpriteDrawModeSimple);
    // Dividing by this width would make the scale infinite, so the axis has to be left out of the
    // adjustment.
    renderer->SetSize(Vector2f(0, 1));
    const float before = TransformOf(*renderer).GetLocalScale().x;
    renderer->SetDrawMode(kSpriteDrawModeTiled);
    scale = TransformOf(*renderer).GetLocalScale();
    EXPECT_TRUE(std::isfinite(scale.x));
    EXPECT_FLOAT_EQ(scale.x, before);
}

TEST_F(SpriteRendererTest, NegativeSizesAndFlipsGiveValidBounds)
{
    Sprite* sprite = Create(32, 32, 32);
    SpriteRenderer* renderer = NewRenderer();
    renderer->SetSprite(sprite->GetInstanceID());
    renderer->SetDrawMode(kSpriteDrawModeSliced);
    // A negative size mirrors the sprite, but an extent must not be negative: -2 gives 1 and 4
    // gives 2. The y flip changes neither.
    renderer->SetSize(Vector2f(-2, 4));
    renderer->SetFlipY(true);
    const AABB bounds = renderer->GetSpriteBounds(kSpriteDrawModeSliced);
    EXPECT_FLOAT_EQ(bounds.m_Extent.x, 1.0f);
    EXPECT_FLOAT_EQ(bounds.m_Extent.y, 2.0f);
    EXPECT_FLOAT_EQ(bounds.m_Extent.z, 0.1f);
    // A draw mode outside 0..2 draws, and bounds, as simple.
    const AABB other = renderer->GetSpriteBounds(7);
    // Half of the sprite's own width of 1, not of the size of -2, as simple bounds do not use the
    // size.
    EXPECT_FLOAT_EQ(other.m_Extent.x, 0.5f);
}

TEST_F(SpriteRendererTest, MaskInteractionSetsTheShaderFlagForVisibleInsideAndOutsideOnly)
{
    Sprite* sprite = Create(32, 32, 32);
    SpriteRenderer* renderer = NewRenderer();
    renderer->SetSprite(sprite->GetInstanceID());
    // The first four cases switch the flag on and off in turn, so a value left over from the step
    // before would be noticed. The values 3 and -1 lie on either side of the valid range.
    const struct
    {
        int32_t interaction;
        float flag;
    } cases[] = {{1, 1.0f}, {0, 0.0f}, {2, 1.0f}, {3, 0.0f}, {-1, 0.0f}};
    for (const auto& c : cases)
    {
        renderer->SetMaskInteraction(c.interaction);
        // The component keeps even an invalid value; the render node fill is what turns it into 0
        // for drawing.
        EXPECT_EQ(renderer->GetMaskInteraction(), c.interaction) << "stored as given";
        EXPECT_FLOAT_EQ(MaskProperty(*renderer), c.flag) << c.interaction;
    }
}

// Two renderers share the sprite, so clearing just one of them would not be enough. Without this
// they would be left with a pointer to a destroyed object.
TEST_F(SpriteRendererTest, DestroyingTheSpriteClearsEveryRenderersCachedSprite)
{
    Sprite* sprite = Create(32, 32, 32);
    SpriteRenderer* a = NewRenderer("A");
    SpriteRenderer* b = NewRenderer("B");
    a->SetSprite(sprite->GetInstanceID());
    b->SetSprite(sprite->GetInstanceID());
    DestroyObjectChecked(sprite, true);
    // Already destroyed above, so TearDown must not find it in the list.
    sprites.clear();
    EXPECT_EQ(a->GetCachedSprite(), nullptr);
    EXPECT_EQ(b->GetCachedSprite(), nullptr);
    EXPECT_EQ(a->GetRenderData(), nullptr);
}

TEST_F(SpriteRendererTest, ResetRestoresDrawModeThresholdAndSize)
{
    SpriteRenderer* renderer = NewRenderer();
    // NewRenderer has reset the renderer already, so the values are first moved away from their
    // defaults; otherwise a Reset that did nothing would pass.
    renderer->SetColor(ColorRGBAf(1, 0, 0, 1));
    renderer->SetDrawMode(kSpriteDrawModeTiled);
    renderer->SetAdaptiveModeThreshold(0.9f);
    renderer->SetSize(Vector2f(5, 5));
    renderer->SetMaskInteraction(2);
    renderer->Reset();
    EXPECT_EQ(renderer->GetDrawMode(), kSpriteDrawModeSimple);
    EXPECT_FLOAT_EQ(renderer->GetAdaptiveModeThreshold(), 0.5f);
    EXPECT_FLOAT_EQ(renderer->GetSize().x, 1.0f);
    EXPECT_FLOAT_EQ(renderer->GetSize().y, 1.0f);
    EXPECT_EQ(renderer->GetMaskInteraction(), 0);
    // Red has a green of 0, while a reset to white would give 1.
    EXPECT_FLOAT_EQ(renderer->GetColor().g, 0.0f) << "the colour is kept";
    // Thresholds within 1e-6 are the same.
    renderer->SetAdaptiveModeThreshold(0.5000005f);
    // The setter left the old value in place. The difference of 5e-7 is about eight float steps at
    // 0.5 and EXPECT_FLOAT_EQ allows four, so a stored 0.5000005 would fail.
    EXPECT_FLOAT_EQ(renderer->GetAdaptiveModeThreshold(), 0.5f);
}

TEST_F(SpriteRendererTest, ARectTransformFitsTheSpritesSize)
{
    // Installed before the reset of the RectTransform, which gets the sprite's size through it,
    // and removed at the end so that other tests run without it.
    InstallSpritesWiring();
    Sprite* sprite = Create(32, 64, 16);
    // Built by hand because the object needs a RectTransform. It is not in the fixture's lists, so
    // the test destroys it itself, before TearDown destroys the sprite.
    GameObject* go = CreateGameObject("UI", "RectTransform", nullptr);
    SpriteRenderer* renderer = static_cast<SpriteRenderer*>(AddComponentByName(*go, "SpriteRenderer", nullptr));
    ASSERT_NE(renderer, nullptr);
    renderer->SetSprite(sprite->GetInstanceID());
    RectTransform* rect = go->QueryComponent<RectTransform>();
    ASSERT_NE(rect, nullptr);
    rect->SmartReset();
    // 32 / 16 = 2 wide and 64 / 16 = 4 high, in units rather than pixels.
    EXPECT_FLOAT_EQ(rect->GetSizeDelta().x, 2.0f);
    EXPECT_FLOAT_EQ(rect->GetSizeDelta().y, 4.0f);
    EXPECT_FLOAT_EQ(rect->GetPivot().x, 0.5f);
    DestroyObjectChecked(go, true);
    RemoveSpritesWiring();
}

TEST_F(SpriteRendererTest, TheSpriteBindingTakesReferenceCurvesOfTheSpriteOnly)
{
    Sprite* first = Create(32, 32, 32);
    Sprite* second = Create(16, 16, 32);
    SpriteRenderer* renderer = NewRenderer();
    renderer->SetSprite(first->GetInstanceID());
    SpriteReferenceBinding binding;
    // Starts at 7 so that the 0 checked below must have been written by ParseAttribute.
    PropertyCurveBinding key = {7, false};
    // The name has to match exactly and the curve has to hold references, which the second
    // argument says; the two calls further down break one condition each.
    EXPECT_TRUE(binding.ParseAttribute("m_Sprite", true, key));
    EXPECT_EQ(key.attribute, 0u);
    EXPECT_FALSE(binding.ParseAttribute("m_Sprite", false, key)) << "a float curve of that name";
    EXPECT_FALSE(binding.ParseAttribute("m_Sprites", true, key));
    uint32_t resolved = 1;
    EXPECT_EQ(binding.ResolveAttribute(key, resolved), Sprite::GetTypeStatic());
    const ResolvedCurve curve = {0, renderer};
    EXPECT_EQ(binding.GetObjectReferenceValue(curve), first->GetInstanceID());
    // Writing through the binding has to act like SetSprite: the cached sprite changes at once,
    // not just the stored ID.
    binding.SetObjectReferenceValue(curve, second->GetInstanceID());
    EXPECT_EQ(renderer->GetCachedSprite(), second);
    EXPECT_EQ(binding.GetObjectReferenceValue(curve), second->GetInstanceID());
}
