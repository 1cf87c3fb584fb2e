#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Animation/RendererMaterialAnimation.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"
#include "Runtime/Core/Hooks/HookTables.h"

namespace
{
class FakeAnimatedRenderer final : public AnimatedRendererAccess
{
public:
    uint32_t GetMaterialCount() const override { return uint32_t(materials.size()); }
    InstanceID GetMaterialInstanceID(uint32_t slot) const override { return materials[slot]; }
    void SetMaterial(uint32_t slot, InstanceID material) override { materials[slot] = material; }
    const ShaderPropertySheet* GetCustomProperties() const override { return sheet.get(); }
    ShaderPropertySheet& GetWritableCustomProperties() override
    {
        if (sheet == nullptr)
            sheet = std::make_unique<ShaderPropertySheet>(kMemTempAlloc);
        return *sheet;
    }
    uint16_t GetLightmapIndexDynamic() const override { return lightmapIndexDynamic; }

    std::vector<InstanceID> materials;
    std::unique_ptr<ShaderPropertySheet> sheet;
    uint16_t lightmapIndexDynamic = 0xFFFF;
};

FakeAnimatedRenderer* g_AnimatedRenderer = nullptr;
std::map<InstanceID, ColorRGBAf> g_MaterialColors; // keyed by material id; the name is "_Tint"
std::vector<ColorRGBAf> g_EmissionUpdates;

AnimatedRendererAccess* FakeRendererOf(Object&) { return g_AnimatedRenderer; }
bool FakeMaterialColor(Object& material, FastPropertyName name, ColorRGBAf& value)
{
    auto it = g_MaterialColors.find(material.GetInstanceID());
    if (it == g_MaterialColors.end() || name != FastPropertyName::FromName("_Tint"))
        return false;
    value = it->second;
    return true;
}
void RecordEmission(Object&, const ColorRGBAf& color) { g_EmissionUpdates.push_back(color); }

class RendererMaterialAnimationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testclasses::EnsureObjectModel();
        EnsureShaderRuntime();
        g_AnimatedRenderer = &renderer;
        g_EmissionUpdates.clear();
        RendererAnimationHooks& hooks = GetRendererAnimationHooks();
        hooks.getRenderer = FakeRendererOf;
        hooks.getMaterialColor = FakeMaterialColor;
        hooks.updateRealtimeGIEmission = RecordEmission;
        curve.target = &target;
    }
    void TearDown() override
    {
        ClearHooks(GetRendererAnimationHooks());
        g_AnimatedRenderer = nullptr;
        g_MaterialColors.clear();
    }

    uint32_t ResolvedPropertyAttribute(const char* path)
    {
        PropertyCurveBinding binding;
        EXPECT_TRUE(propertyHandler.ParseAttribute(path, false, binding)) << path;
        uint32_t attribute = 0;
        propertyHandler.ResolveAttribute(binding, attribute);
        return attribute;
    }

    testclasses::TestCamera target{kMemTempAlloc, kCreateObjectDefault};
    FakeAnimatedRenderer renderer;
    ResolvedCurve curve{0, nullptr};
    RendererMaterialSlotHandler slotHandler;
    RendererMaterialPropertyHandler propertyHandler;
};

TEST_F(RendererMaterialAnimationTest, SlotPaths)
{
    struct Case
    {
        const char* path;
        bool objectReferenceCurve;
        bool parses;
        uint32_t slot;
    };
    const Case cases[] = {
        {"m_Materials.Array.data[2]", true, true, 2},
        {"m_Materials.Array.data[2]", false, false, 0},
        {"m_Materials.Array.data[2", true, false, 0},
        {"m_Materials.Array.data[]", true, true, 0},
        {"m_Materials.Array.data[-1]", true, false, 0},
        {"m_Materials.Array.data[-2]", true, false, 0},
        {"m_Materials.Array.data[2147483647]", true, true, 2147483647u},
        // Would wrap to a negative number that passes a signed comparison with the count.
        {"m_Materials.Array.data[2147483648]", true, false, 0},
        {"m_Materials.Array.data[99999999999999999999]", true, false, 0},
        {"m_Materials.Array.size]", true, false, 0},
    };
    for (const Case& c : cases)
    {
        PropertyCurveBinding binding{12345, false};
        EXPECT_EQ(c.parses, slotHandler.ParseAttribute(c.path, c.objectReferenceCurve, binding)) << c.path;
        if (c.parses)
            EXPECT_EQ(c.slot, binding.attribute) << c.path;
    }
}

TEST_F(RendererMaterialAnimationTest, SlotsBeyondTheMaterialCountAreIgnored)
{
    renderer.materials = {11, 12};
    curve.attribute = 3;
    slotHandler.SetObjectReferenceValue(curve, 99);
    EXPECT_EQ(0, slotHandler.GetObjectReferenceValue(curve));
    EXPECT_EQ((std::vector<InstanceID>{11, 12}), renderer.materials);

    curve.attribute = 1;
    slotHandler.SetObjectReferenceValue(curve, 99);
    EXPECT_EQ(99, slotHandler.GetObjectReferenceValue(curve));
}

TEST_F(RendererMaterialAnimationTest, PropertyPaths)
{
    struct Case
    {
        const char* path;
        bool parses;
        uint32_t component;
        MaterialPropertyKind kind;
    };
    const Case cases[] = {
        {"material._Color.a", true, 3, kMaterialPropertyColor},
        {"material._Color.r", true, 0, kMaterialPropertyColor},
        {"material._Offset.z", true, 2, kMaterialPropertyVector},
        {"material._Offset.x", true, 0, kMaterialPropertyVector},
        {"material._Glossiness", true, 0, kMaterialPropertyFloat},
        {"material._Color.ab", false, 0, kMaterialPropertyFloat},
        {"material._Color.q", false, 0, kMaterialPropertyFloat},
        {"material._Color.", false, 0, kMaterialPropertyFloat},
        {"materials._Color.r", false, 0, kMaterialPropertyFloat},
    };
    for (const Case& c : cases)
    {
        PropertyCurveBinding binding{0, false};
        EXPECT_EQ(c.parses, propertyHandler.ParseAttribute(c.path, false, binding)) << c.path;
        if (!c.parses)
            continue;
        EXPECT_EQ(c.component, MaterialPropertyComponent(binding.attribute)) << c.path;
        EXPECT_EQ(c.kind, MaterialPropertyKindOf(binding.attribute)) << c.path;
    }
    PropertyCurveBinding binding;
    EXPECT_FALSE(propertyHandler.ParseAttribute("material._Color.r", true, binding));

    // Parsing registers the name, so resolving finds its id.
    const uint32_t resolved = ResolvedPropertyAttribute("material._AnimatedOnlyHere.g");
    EXPECT_EQ(uint32_t(FastPropertyName::FromName("_AnimatedOnlyHere").index), resolved & kMaterialPropertyNameMask);
    EXPECT_EQ(1u, MaterialPropertyComponent(resolved));
    EXPECT_EQ(kMaterialPropertyColor, MaterialPropertyKindOf(resolved));
}

TEST_F(RendererMaterialAnimationTest, AnimatingOneChannelCreatesTheSheetWithTheOthersAtZero)
{
    curve.attribute = ResolvedPropertyAttribute("material._Tint.g");
    propertyHandler.SetFloatValue(curve, 0.75f);
    ASSERT_NE(nullptr, renderer.sheet);
    const int32_t index = renderer.sheet->Find(FastPropertyName::FromName("_Tint"), kShaderPropVector);
    ASSERT_GE(index, 0);
    const Vector4f stored = renderer.sheet->GetVectorAt(index);
    EXPECT_EQ(0.0f, stored.x);
    EXPECT_EQ(0.75f, stored.y);
    EXPECT_EQ(0.0f, stored.z);
    EXPECT_EQ(0.0f, stored.w);
    EXPECT_EQ(0.75f, propertyHandler.GetFloatValue(curve));

    curve.attribute = ResolvedPropertyAttribute("material._Shininess");
    propertyHandler.SetFloatValue(curve, 3.0f);
    EXPECT_EQ(3.0f, propertyHandler.GetFloatValue(curve));
    EXPECT_TRUE(g_EmissionUpdates.empty());
}

TEST_F(RendererMaterialAnimationTest, ReadsFallBackToTheFirstMaterialThatHasTheProperty)
{
    Object* first = Object::Produce(nullptr, testclasses::TestCamera::GetTypeStatic(), 9200002, kMemBaseObject, kCreateObjectDefault);
    Object* second = Object::Produce(nullptr, testclasses::TestCamera::GetTypeStatic(), 9200004, kMemBaseObject, kCreateObjectDefault);
    g_MaterialColors[second->GetInstanceID()] = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
    // An empty slot and an id that resolves to nothing are skipped.
    renderer.materials = {0, 9200006, first->GetInstanceID(), second->GetInstanceID()};

    curve.attribute = ResolvedPropertyAttribute("material._Tint.b");
    EXPECT_EQ(0.3f, propertyHandler.GetFloatValue(curve));
    curve.attribute = ResolvedPropertyAttribute("material._NoSuchProperty.b");
    EXPECT_EQ(0.0f, propertyHandler.GetFloatValue(curve));
    DestroySingleObject(first);
    DestroySingleObject(second);
}

TEST_F(RendererMaterialAnimationTest, BlueOfTheEmissionColourUpdatesRealtimeGI)
{
    const uint32_t blue = ResolvedPropertyAttribute("material._EmissionColor.b");
    const uint32_t red = ResolvedPropertyAttribute("material._EmissionColor.r");
    curve.attribute = blue;
    propertyHandler.SetFloatValue(curve, 0.5f);
    EXPECT_TRUE(g_EmissionUpdates.empty()); // the renderer takes no part in realtime GI

    renderer.lightmapIndexDynamic = 3;
    curve.attribute = red;
    propertyHandler.SetFloatValue(curve, 0.25f);
    EXPECT_TRUE(g_EmissionUpdates.empty());
    curve.attribute = blue;
    propertyHandler.SetFloatValue(curve, 0.5f);
    ASSERT_EQ(1u, g_EmissionUpdates.size());
    EXPECT_EQ(0.25f, g_EmissionUpdates[0].r);
    EXPECT_EQ(0.5f, g_EmissionUpdates[0].b);
}

TEST_F(RendererMaterialAnimationTest, UnresolvedNamesAndNonRenderersDoNothing)
{
    PropertyCurveBinding binding{MaterialPropertyAttribute(0x0ABCDEF, 0, kMaterialPropertyFloat), false};
    uint32_t attribute = 0;
    propertyHandler.ResolveAttribute(binding, attribute);
    EXPECT_EQ(kUnresolvedMaterialPropertyName, attribute & kMaterialPropertyNameMask);
    curve.attribute = attribute;
    propertyHandler.SetFloatValue(curve, 1.0f);
    EXPECT_EQ(nullptr, renderer.sheet);
    EXPECT_EQ(0.0f, propertyHandler.GetFloatValue(curve));

    g_AnimatedRenderer = nullptr;
    curve.attribute = ResolvedPropertyAttribute("material._Tint.g");
    propertyHandler.SetFloatValue(curve, 1.0f);
    EXPECT_EQ(0.0f, propertyHandler.GetFloatValue(curve));
}
}
