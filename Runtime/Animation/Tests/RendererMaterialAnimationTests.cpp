/*
 * Tests the two handlers through which animation curves drive a renderer's material slots and its
 * material properties. A path is parsed into a binding, the binding is resolved into a packed
 * attribute, and the attribute is put into a curve through which values are written and read. The
 * handlers reach the renderer through a function they are given; here it returns a fake held in a
 * global, which the fixture sets before each test and clears after it. Writes to properties land
 * in the fake's property sheet, and emission changes are recorded in a second global list.
 */
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Animation/RendererMaterialAnimation.h"
#include "Runtime/Core/Modules/RealtimeGIInterface.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"

namespace
{
// Holds its state in public fields so that tests can set it up and look at it directly.
class FakeAnimatedRenderer final : public AnimatedRendererAccess
{
public:
    uint32_t GetMaterialCount() const override { return uint32_t(materials.size()); }
    // The slot is not checked here or in SetMaterial, so a handler has to compare it with the
    // material count first; an index past the end of the vector is undefined behaviour.
    InstanceID GetMaterialInstanceID(uint32_t slot) const override { return materials[slot]; }
    void SetMaterial(uint32_t slot, InstanceID material) override { materials[slot] = material; }
    const ShaderPropertySheet* GetCustomProperties() const override { return sheet.get(); }
    ShaderPropertySheet& GetWritableCustomProperties() override
    {
        // Created on the first write only, so a null sheet afterwards proves that nothing was
        // written.
        if (sheet == nullptr)
            sheet = std::make_unique<ShaderPropertySheet>(kMemTempAlloc);
        return *sheet;
    }
    uint16_t GetLightmapIndexDynamic() const override { return lightmapIndexDynamic; }

    std::vector<InstanceID> materials;
    std::unique_ptr<ShaderPropertySheet> sheet;
    // With this starting value the renderer takes no part in realtime GI; the emission test
    // changes it to join in.
    uint16_t lightmapIndexDynamic = 0xFFFF;
};

// The handlers take a plain function pointer, which cannot carry state, so the fake is passed
// through a global. Null plays the part of an object that is not a renderer.
FakeAnimatedRenderer* g_AnimatedRenderer = nullptr;
std::vector<ColorRGBAf> g_EmissionUpdates;

AnimatedRendererAccess* FakeRendererOf(Object&) { return g_AnimatedRenderer; }

class RecordingRealtimeGI final : public IRealtimeGI
{
public:
    // The colour is copied, so the record stays valid after the caller's reference is gone.
    void UpdateRendererEmission(Object&, const ColorRGBAf& colour) override { g_EmissionUpdates.push_back(colour); }
};

class RendererMaterialAnimationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testclasses::EnsureObjectModel();
        EnsureShaderRuntime();
        g_AnimatedRenderer = &renderer;
        // The list is global and would otherwise carry updates over from an earlier test.
        g_EmissionUpdates.clear();
        SetRealtimeGIInterface(&realtimeGI);
        curve.target = &target;
    }
    void TearDown() override
    {
        // The interface and the renderer are members of the fixture and die with it, so the
        // globals must let go of them here or they would dangle.
        SetRealtimeGIInterface(nullptr);
        g_AnimatedRenderer = nullptr;
    }

    // Takes a path through both steps, since resolving relies on the name that parsing registers.
    // A path that does not parse fails the test but does not stop it, so the returned attribute
    // means nothing in that case.
    uint32_t ResolvedPropertyAttribute(const char* path)
    {
        PropertyCurveBinding binding;
        EXPECT_TRUE(propertyHandler.ParseAttribute(path, false, binding)) << path;
        uint32_t attribute = 0;
        propertyHandler.ResolveAttribute(binding, attribute);
        return attribute;
    }

    // Only gives the curve an object to point at. It is a camera, which does not matter because
    // FakeRendererOf ignores its argument.
    testclasses::TestCamera target{kMemTempAlloc, kCreateObjectDefault};
    FakeAnimatedRenderer renderer;
    ResolvedCurve curve{0, nullptr};
    RendererMaterialSlotHandler slotHandler{&FakeRendererOf};
    RendererMaterialPropertyHandler propertyHandler{&FakeRendererOf};
    RecordingRealtimeGI realtimeGI;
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
    // Only object reference curves can drive a slot. Empty brackets count as slot 0, a missing
    // bracket or a negative number is refused, and 2147483647, the largest signed 32-bit value, is
    // the last number accepted.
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
        // The 12345 shows whether the attribute was really written: the "data[]" row expects 0,
        // which a binding that started at 0 would pass without any write.
        PropertyCurveBinding binding{12345, false};
        EXPECT_EQ(c.parses, slotHandler.ParseAttribute(c.path, c.objectReferenceCurve, binding)) << c.path;
        if (c.parses)
        {
            EXPECT_EQ(c.slot, binding.attribute) << c.path;
        }
    }
}

// The binding cache refuses a curve whose handler names no value type.
TEST_F(RendererMaterialAnimationTest, ResolvedCurvesNameTheirValueTypes)
{
    uint32_t attribute = 0;
    // A slot curve carries a material, a property curve a float; each handler names its own type.
    EXPECT_EQ(Material::GetTypeStatic(), slotHandler.ResolveAttribute(PropertyCurveBinding{1, true}, attribute));
    PropertyCurveBinding binding{0, false};
    ASSERT_TRUE(propertyHandler.ParseAttribute("material._Tint.r", false, binding));
    EXPECT_EQ(GetFloatMessageParameterType(), propertyHandler.ResolveAttribute(binding, attribute));
}

TEST_F(RendererMaterialAnimationTest, SlotsBeyondTheMaterialCountAreIgnored)
{
    renderer.materials = {11, 12};
    // With two materials the valid slots are 0 and 1. Writing slot 3 must neither grow the list
    // nor change it, and reading it gives 0.
    curve.attribute = 3;
    slotHandler.SetObjectReferenceValue(curve, 99);
    EXPECT_EQ(0, slotHandler.GetObjectReferenceValue(curve));
    EXPECT_EQ((std::vector<InstanceID>{11, 12}), renderer.materials);

    // The last valid slot, to show that the limit does not shut out too much.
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
    // The suffix alone decides the kind: r, g, b, a mean a colour, x, y, z, w a vector, and no
    // suffix a float. The component is the letter's place, so "a" gives 3 and "z" gives 2. Two
    // letters, an unknown letter, an empty suffix or another prefix is refused, and the last two
    // columns of such rows are not looked at.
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
    // The reverse of the slot handler: a valid path is refused when the curve carries object
    // references.
    EXPECT_FALSE(propertyHandler.ParseAttribute("material._Color.r", true, binding));

    // Parsing registers the name, so resolving finds its id.
    const uint32_t resolved = ResolvedPropertyAttribute("material._AnimatedOnlyHere.g");
    // The attribute packs the name's index together with the component and the kind, so the mask
    // is needed before comparing the index.
    EXPECT_EQ(uint32_t(FastPropertyName::FromName("_AnimatedOnlyHere").index), resolved & kMaterialPropertyNameMask);
    EXPECT_EQ(1u, MaterialPropertyComponent(resolved));
    EXPECT_EQ(kMaterialPropertyColor, MaterialPropertyKindOf(resolved));
}

TEST_F(RendererMaterialAnimationTest, AnimatingOneChannelCreatesTheSheetWithTheOthersAtZero)
{
    // The renderer has no sheet and no materials yet, so the channels that are not animated have
    // nowhere to take a value from.
    curve.attribute = ResolvedPropertyAttribute("material._Tint.g");
    propertyHandler.SetFloatValue(curve, 0.75f);
    ASSERT_NE(nullptr, renderer.sheet);
    // A colour is stored in the sheet as a vector, so it is looked up under that type, and g ends
    // up in y.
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
    // Neither property is the emission colour, and the renderer is outside realtime GI as well.
    EXPECT_TRUE(g_EmissionUpdates.empty());
}

TEST_F(RendererMaterialAnimationTest, ReadsFallBackToTheFirstMaterialThatHasThePropertyOfTheCurvesKind)
{
    // An object that is not a material and a material without the property are skipped too.
    Object* notMaterial = Object::Produce(nullptr, testclasses::TestCamera::GetTypeStatic(), 9200002, kMemBaseObject, kCreateObjectDefault);
    // Each of the two materials has both "_Tint" and "_Shade", but with the kinds swapped, so a
    // search by name alone would stop at the wrong one.
    Material* first = Material::CreateMaterial(nullptr, 0);
    first->SetFloat(FastPropertyName::FromName("_Other"), 1.0f);
    first->SetFloat(FastPropertyName::FromName("_Tint"), 7.0f);
    first->SetColor(FastPropertyName::FromName("_Shade"), Vector4f(0.5f, 0.5f, 0.5f, 0.5f));
    Material* second = Material::CreateMaterial(nullptr, 0);
    second->SetColor(FastPropertyName::FromName("_Tint"), Vector4f(0.1f, 0.2f, 0.3f, 0.4f));
    second->SetFloat(FastPropertyName::FromName("_Shade"), 5.0f);
    // An empty slot and an id that resolves to nothing are skipped.
    renderer.materials = {0, 9200006, notMaterial->GetInstanceID(), first->GetInstanceID(), second->GetInstanceID()};

    struct Case
    {
        const char* path;
        float value;
    };
    // A property that no material has reads as 0, and "_Other" is found in the first material
    // without going on to the second.
    const Case cases[] = {
        // The first material's "_Tint" is a float and its "_Shade" a colour: neither stops the search.
        {"material._Tint.b", 0.3f},
        {"material._Shade", 5.0f},
        {"material._NoSuchProperty.b", 0.0f},
        {"material._Other", 1.0f},
    };
    for (const Case& c : cases)
    {
        curve.attribute = ResolvedPropertyAttribute(c.path);
        EXPECT_EQ(c.value, propertyHandler.GetFloatValue(curve)) << c.path;
    }
    DestroySingleObject(notMaterial);
    DestroySingleObject(first);
    DestroySingleObject(second);
}

TEST_F(RendererMaterialAnimationTest, BlueOfTheEmissionColourUpdatesRealtimeGI)
{
    // Both attributes are resolved up front so that the test can switch one curve between the two
    // channels.
    const uint32_t blue = ResolvedPropertyAttribute("material._EmissionColor.b");
    const uint32_t red = ResolvedPropertyAttribute("material._EmissionColor.r");
    curve.attribute = blue;
    propertyHandler.SetFloatValue(curve, 0.5f);
    EXPECT_TRUE(g_EmissionUpdates.empty()); // the renderer takes no part in realtime GI

    // From here on the renderer takes part in realtime GI, so the red write below shows that red
    // alone sends no update.
    renderer.lightmapIndexDynamic = 3;
    curve.attribute = red;
    propertyHandler.SetFloatValue(curve, 0.25f);
    EXPECT_TRUE(g_EmissionUpdates.empty());
    curve.attribute = blue;
    propertyHandler.SetFloatValue(curve, 0.5f);
    // ASSERT, because the next lines index the list. The one update carries the whole colour: the
    // red of 0.25 written just before and the new blue of 0.5.
    ASSERT_EQ(1u, g_EmissionUpdates.size());
    EXPECT_EQ(0.25f, g_EmissionUpdates[0].r);
    EXPECT_EQ(0.5f, g_EmissionUpdates[0].b);
}

TEST_F(RendererMaterialAnimationTest, UnresolvedNamesAndNonRenderersDoNothing)
{
    // Built by hand instead of parsed, so this name has not been registered and resolving cannot
    // find it.
    PropertyCurveBinding binding{MaterialPropertyAttribute(0x0ABCDEF, 0, kMaterialPropertyFloat), false};
    uint32_t attribute = 0;
    propertyHandler.ResolveAttribute(binding, attribute);
    EXPECT_EQ(kUnresolvedMaterialPropertyName, attribute & kMaterialPropertyNameMask);
    curve.attribute = attribute;
    propertyHandler.SetFloatValue(curve, 1.0f);
    // A write through an unresolved name must not even create the sheet.
    EXPECT_EQ(nullptr, renderer.sheet);
    EXPECT_EQ(0.0f, propertyHandler.GetFloatValue(curve));

    g_AnimatedRenderer = nullptr;
    // This attribute resolves properly, so the 0 read below comes from the missing renderer and
    // not from the name.
    curve.attribute = ResolvedPropertyAttribute("material._Tint.g");
    propertyHandler.SetFloatValue(curve, 1.0f);
    EXPECT_EQ(0.0f, propertyHandler.GetFloatValue(curve));
}
}
