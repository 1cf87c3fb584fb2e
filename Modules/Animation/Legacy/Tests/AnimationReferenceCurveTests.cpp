// Object-reference curves on the legacy component: a clip that swaps a sprite renderer's sprite
// shows the second sprite from its key on, through the sprite binding or through the renderer's
// stored reference field, and a native reference field keeps an instance id, not a script object.
#include <gtest/gtest.h>
#include "Modules/Animation/Bindings/CurveTarget.h"
#include "Modules/Animation/Bindings/PropertyBindingCache.h"
#include "Modules/Animation/Legacy/Animation.h"
#include "Modules/Animation/Legacy/AnimationState.h"
#include "Modules/Animation/Legacy/Tests/LegacyAnimationFixture.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Sprites/SpriteReferenceBinding.h"
#include "Runtime/Sprites/SpriteRenderer.h"

namespace legacytest
{
namespace
{
class AnimationReferenceCurveTest : public LegacyAnimationTest
{
protected:
    void SetUp() override
    {
        LegacyAnimationTest::SetUp();
        texture = NewObject<Texture2D>();
        ASSERT_TRUE(texture->InitTexture(32, 32, TextureFormat::RGBA32, 0, 1, -1));
        first = NewSprite(32);
        second = NewSprite(16);
    }
    void TearDown() override
    {
        for (Object* object : {static_cast<Object*>(first), static_cast<Object*>(second), static_cast<Object*>(texture)})
            if (object != nullptr)
                DestroyObjectChecked(object, true);
        LegacyAnimationTest::TearDown();
    }
    Sprite* NewSprite(float size)
    {
        char error[256] = {};
        return CreateSprite(*texture, Rectf(0, 0, size, size), Vector2f(0.5f, 0.5f), 32, 0, kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0), error,
                            sizeof(error));
    }
    // A legacy clip switching the root's sprite from `first` to `second` at 0.5 s.
    AnimationClip* SwapClip()
    {
        AnimationClip* clip = NewObject<AnimationClip>();
        clip->SetName("Swap");
        clip->SetLegacy(true);
        PPtrCurve& curve = clip->GetPPtrCurves().emplace_back();
        curve.attribute = "m_Sprite";
        curve.classID = SpriteRenderer::GetTypeStatic();
        PPtrKeyframe a;
        a.time = 0.0f;
        a.value = PPtr<Object>::FromInstanceID(first->GetInstanceID());
        PPtrKeyframe b;
        b.time = 0.5f;
        b.value = PPtr<Object>::FromInstanceID(second->GetInstanceID());
        curve.curve.push_back(a);
        curve.curve.push_back(b);
        clip->NotifyClipModified();
        Keep(clip);
        return clip;
    }
    // Plays the clip on a sprite renderer's object; answers the renderer's sprite at 0.2 and 0.6 s.
    std::pair<Sprite*, Sprite*> Play()
    {
        s_Clock.time = 0.0;
        GameObject* go = Node("Sprite");
        SpriteRenderer* renderer = AddTo<SpriteRenderer>(*go);
        renderer->SetSprite(first->GetInstanceID());
        Animation* animation = AddAnimation(*go, {SwapClip()});
        animation->Play(core::string("Swap"), kPlayStopSameLayer);
        UpdateAt(*animation, 0.2);
        Sprite* before = renderer->GetCachedSprite();
        UpdateAt(*animation, 0.6);
        return {before, renderer->GetCachedSprite()};
    }

    Texture2D* texture = nullptr;
    Sprite* first = nullptr;
    Sprite* second = nullptr;
};

TEST_F(AnimationReferenceCurveTest, ASpriteSwapShowsTheSecondSpriteFromItsKeyOn)
{
    // Without the sprite binding, through the renderer's stored "m_Sprite" field.
    const std::pair<Sprite*, Sprite*> stored = Play();
    EXPECT_EQ(stored.first, first);
    EXPECT_EQ(stored.second, second);

    // With it, the way the sprite renderer registers it.
    SpriteReferenceBinding binding;
    GetPropertyBindingCache()->RegisterCustomBinding(*SpriteRenderer::GetTypeStatic(), kSpriteReferenceBindingIndex, &binding);
    const std::pair<Sprite*, Sprite*> bound = Play();
    GetPropertyBindingCache()->UnregisterCustomBinding(kSpriteReferenceBindingIndex);
    EXPECT_EQ(bound.first, first);
    EXPECT_EQ(bound.second, second);
}

TEST_F(AnimationReferenceCurveTest, ANativeReferenceFieldStoresTheInstanceId)
{
    GameObject* go = Node("Sprite");
    SpriteRenderer* renderer = AddTo<SpriteRenderer>(*go);
    PPtr<Sprite> field;
    CurveTarget target;
    target.targetPtr = &field;
    target.kind = kCurveTargetObjectReference;
    target.targetObject = renderer;
    EXPECT_TRUE(target.SetObjectReference(second->GetInstanceID()));
    EXPECT_EQ(field.GetInstanceID(), second->GetInstanceID());
    EXPECT_EQ(target.GetObjectReference(), second->GetInstanceID());
    EXPECT_FALSE(target.SetObjectReference(second->GetInstanceID())) << "unchanged";
}
}
}
