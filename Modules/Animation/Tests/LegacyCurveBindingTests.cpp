// Binding legacy curves by text: Transform channels, material properties of a renderer, a game
// object's active state and plain fields; the channels and top-most Transforms of a key table;
// and the values written through the bound targets.
#include <gtest/gtest.h>
#include <string>
#include "Modules/Animation/Bindings/LegacyCurveBinding.h"
#include "Modules/Animation/Bindings/TypeTreeCache.h"
#include "Runtime/Testing/Animation/CurveBindingFixture.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/ShaderRuntime/Material.h"

using bindingtest::AnimatedFields;
using bindingtest::CurveBindingTest;
using materialtests::Name;

namespace
{
// Checks how a textual curve key (path, type, attribute) is resolved below a root Transform into a
// target, and what writing through that target does. The fixture supplies a shader and a material
// with a float, a colour and a texture property, and a helper that binds one key. The first tests
// look at the bound target alone, the next binds a whole key table, and the last two write values
// and read them back from the objects. Material targets need the most care, because they pack
// several facts into the kind and use the pointer field for an index.
class LegacyBindingTest : public CurveBindingTest
{
protected:
    void SetUp() override
    {
        CurveBindingTest::SetUp();
        // The defaults, 0.5 and 1, differ from the values the tests write, so a write that reaches
        // the material shows up.
        shader = MakeShader("Animated", {{{"_Glossiness", 0.5f}}, {{"_Color", Vector4f(1, 1, 1, 1)}}, {"_MainTex"}});
        material = MakeMaterial(shader);
        // The instance made by a later write derives its name from this one, giving "M
        // (Instance)".
        material->SetName("M");
    }
    // Binds (path, type, attribute) below `root`; the target comes back whether or not it bound.
    CurveTarget Bind(Transform& root, const char* path, const RTTI* type, const char* attribute, bool* bound = nullptr)
    {
        CurveTarget target;
        const bool ok = BindCurveKey(*GetTypeTreeCache(), Key(path, type, attribute), target, root);
        if (bound != nullptr)
            *bound = ok;
        return target;
    }
    Shader* shader = nullptr;
    Material* material = nullptr;
};

struct AttributeCase
{
    const char* attribute;
    // For materials this is the kind left after unpacking, not the raw value stored in the target.
    int32_t kind;
    int32_t component;
    // Compared with the target's pointer field, which holds a plain number for material targets.
    // The Transform cases leave it 0 and do not check it.
    intptr_t materialIndex;
};
}

TEST_F(LegacyBindingTest, TransformAndGameObjectAttributesBindTheirKinds)
{
    GameObject* root = Node("Root");
    GameObject* child = Node("Child", root);
    Transform& rootTransform = *root->QueryTransform();
    // A whole vector attribute gets a kind of its own, while a single component such as
    // "m_LocalPosition.x" is bound as an ordinary float. Position has no w, so that suffix binds
    // nothing.
    const AttributeCase cases[] = {
        {"m_LocalPosition", kCurveTargetLocalPosition, 0, 0},
        {"m_LocalRotation", kCurveTargetLocalRotation, 0, 0},
        {"m_LocalScale", kCurveTargetLocalScale, 0, 0},
        {"m_LocalEuler", kCurveTargetLocalEuler, 0, 0},
        {"m_LocalPosition.x", kCurveTargetFloat, 0, 0},
        {"m_LocalPosition.w", kCurveTargetUnbound, 0, 0},
        {"m_Children", kCurveTargetUnbound, 0, 0},
    };
    for (const AttributeCase& c : cases)
    {
        CurveTarget target = Bind(rootTransform, "Child", Transform::GetTypeStatic(), c.attribute);
        EXPECT_EQ(target.kind, c.kind) << c.attribute;
        if (c.kind != kCurveTargetUnbound)
        {
            EXPECT_EQ(target.targetObject, child->QueryTransform()) << c.attribute;
            EXPECT_EQ(target.targetInstanceID, child->QueryTransform()->GetInstanceID());
        }
    }
    CurveTarget x = Bind(rootTransform, "", Transform::GetTypeStatic(), "m_LocalPosition.x");
    EXPECT_EQ(x.targetObject, &rootTransform) << "path \"\" is the root itself";
    // A component bound as a float needs the address of the value to write to.
    EXPECT_NE(x.targetPtr, nullptr);

    CurveTarget active = Bind(rootTransform, "Child", GameObject::GetTypeStatic(), "m_IsActive");
    EXPECT_EQ(active.kind, kCurveTargetGameObjectActive);
    // The active state belongs to the game object, so the target is the child itself and not its
    // Transform.
    EXPECT_EQ(active.targetObject, child);
    EXPECT_EQ(Bind(rootTransform, "Nobody", Transform::GetTypeStatic(), "m_LocalPosition").kind, kCurveTargetUnbound);
}

TEST_F(LegacyBindingTest, MaterialAttributesPackKindComponentAndMaterialIndex)
{
    Renderer* renderer = RendererWith(material, 3);
    Transform& root = *renderer->GetGameObject().QueryTransform();
    // Colour letters and xyzw name the same components, so ".a" and ".w" both give 3. Scale and
    // offset share one vector in the order scale.x, scale.y, offset.x, offset.y, which makes
    // "offset.y" component 3. A "[n]." prefix selects the material and its absence means 0; an
    // index too large for 32 bits is held at INT32_MAX.
    const AttributeCase cases[] = {
        {"_Color.a", kCurveTargetMaterialVector, 3, 0},
        {"_Color.w", kCurveTargetMaterialVector, 3, 0},
        {"_Color.b", kCurveTargetMaterialVector, 2, 0},
        {"_Color.g", kCurveTargetMaterialVector, 1, 0},
        {"_Color.r", kCurveTargetMaterialVector, 0, 0},
        {"_Color.x", kCurveTargetMaterialVector, 0, 0},
        {"_Color.rgb", kCurveTargetUnbound, 0, 0},
        {"_Color.q", kCurveTargetUnbound, 0, 0},
        {"[2]._MainTex.offset.y", kCurveTargetMaterialScaleOffset, 3, 2},
        {"[1]._MainTex.offset.x", kCurveTargetMaterialScaleOffset, 2, 1},
        {"_MainTex.scale.x", kCurveTargetMaterialScaleOffset, 0, 0},
        {"_MainTex.scale.y", kCurveTargetMaterialScaleOffset, 1, 0},
        {"[3_Color", kCurveTargetUnbound, 0, 0},
        {"_Glossiness", kCurveTargetMaterialFloat, 0, 0},
        {"[99999999999]._Color.a", kCurveTargetMaterialVector, 3, INT32_MAX},
    };
    for (const AttributeCase& c : cases)
    {
        CurveTarget target = Bind(root, "", Material::GetTypeStatic(), c.attribute);
        EXPECT_EQ(MaterialKindOf(target.kind), c.kind) << c.attribute;
        // An unbound target has no component or index worth comparing.
        if (c.kind == kCurveTargetUnbound)
            continue;
        EXPECT_EQ(MaterialComponentOf(target.kind), c.component) << c.attribute;
        // The pointer field carries the material index as an integer here, so it must not be
        // dereferenced.
        EXPECT_EQ(reinterpret_cast<intptr_t>(target.targetPtr), c.materialIndex) << c.attribute;
        EXPECT_EQ(target.targetObject, renderer);
    }
    // The property id is packed into the kind as well; turning it back into a name shows that the
    // packing loses nothing and that the index prefix and ".offset.x" were stripped.
    const std::string name = FastPropertyName(MaterialPropertyIdOf(Bind(root, "", Material::GetTypeStatic(), "[1]._MainTex.offset.x").kind)).GetName();
    EXPECT_EQ(name, "_MainTex");

    GameObject* bare = Node("Bare");
    EXPECT_EQ(Bind(*bare->QueryTransform(), "", Material::GetTypeStatic(), "_Color.a").kind, kCurveTargetUnbound) << "no renderer";
}

TEST_F(LegacyBindingTest, KeyTablesReportTopMostAnimatedTransformsAndChannels)
{
    GameObject* root = Node("Root");
    GameObject* a = Node("A", root);
    Node("B", a);
    GameObject* c = Node("C", root);
    CurveKeyTable table;
    table.Init();
    // The deeper Transform comes before its ancestor, so the top-most result cannot depend on
    // parents being inserted first.
    const CurveKey keys[] = {
        Key("A/B", Transform::GetTypeStatic(), "m_LocalScale"),
        Key("A", Transform::GetTypeStatic(), "m_LocalRotation"),
        Key("C", GameObject::GetTypeStatic(), "m_IsActive"),
        Key("Missing", Transform::GetTypeStatic(), "m_LocalPosition"),
    };
    for (const CurveKey& key : keys)
        table.Insert(key);
    dynamic_array<CurveTarget> targets(kMemDynamicArray);
    dynamic_array<Transform*> top(kMemDynamicArray);
    // Starts at a value the call has to overwrite.
    int32_t channels = -1;
    BindCurveKeyTable(*GetTypeTreeCache(), table, *root->QueryTransform(), targets, top, channels);
    ASSERT_EQ(targets.size(), 4u);
    EXPECT_EQ(targets[0].kind, kCurveTargetLocalScale);
    EXPECT_EQ(targets[1].kind, kCurveTargetLocalRotation);
    EXPECT_EQ(targets[2].kind, kCurveTargetGameObjectActive);
    // A key whose path is not found still takes its place, so target i keeps matching key i.
    EXPECT_EQ(targets[3].kind, kCurveTargetUnbound);
    // Two bits for the two Transform channels that bound, scale and rotation. The position key
    // adds none because its path is missing.
    EXPECT_EQ(channels, 0b1010);
    // "A/B" lies below "A", so only A is reported. C is left out because just its active state is
    // animated, not its Transform.
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0], a->QueryTransform());

    dynamic_array<CurveTarget> plain(kMemDynamicArray);
    // This variant takes the game object as root and fills the targets alone, without channels or
    // top-most Transforms.
    BindCurveKeyTableToGameObject(*GetTypeTreeCache(), table, *root, plain);
    ASSERT_EQ(plain.size(), 4u);
    EXPECT_EQ(plain[2].targetObject, c);
}

TEST_F(LegacyBindingTest, FieldWritesReportChangesAndBoolsUseAThreshold)
{
    GameObject* root = Node("Root");
    AnimatedFields* fields = AddTo<AnimatedFields>(*root);
    Transform& transform = *root->QueryTransform();
    CurveTarget speed = Bind(transform, "", AnimatedFields::GetTypeStatic(), "m_Speed");
    ASSERT_EQ(speed.kind, kCurveTargetFloat);
    EXPECT_TRUE(speed.SetFloatValue(2.5f));
    EXPECT_FALSE(speed.SetFloatValue(2.5f)) << "the same value twice is one change";
    EXPECT_EQ(fields->m_Speed, 2.5f);
    EXPECT_EQ(speed.GetFloatValue(), 2.5f);
    // Telling the component about a write is a separate step from the write itself.
    NotifyCurveTargetWritten(speed);
    EXPECT_EQ(fields->lastAwakeMode, 16);

    CurveTarget on = Bind(transform, "", AnimatedFields::GetTypeStatic(), "m_On");
    ASSERT_EQ(on.kind, kCurveTargetBool);
    // The sign is ignored and small magnitudes count as false: -0.002 stores true, -0.0009 stores
    // false, so the limit lies between 0.0009 and 0.0015. The rows alternate, so each one flips
    // what the row before stored.
    const struct { float value; bool stored; } bools[] = {{-0.002f, true}, {0.0005f, false}, {0.0015f, true}, {-0.0009f, false}};
    for (const auto& b : bools)
    {
        EXPECT_TRUE(SetCurveTargetValue(on, b.value));
        EXPECT_EQ(fields->m_On, b.stored) << b.value;
        // Reading gives back 1 or 0, not the number that was written.
        EXPECT_EQ(on.GetFloatValue(), b.stored ? 1.0f : 0.0f);
    }

    GameObject* child = Node("Child", root);
    CurveTarget active = Bind(transform, "Child", GameObject::GetTypeStatic(), "m_IsActive");
    // Returns false although the child does become inactive, so for this kind the result does not
    // tell whether the state changed.
    EXPECT_FALSE(active.SetFloatValue(0.0f));
    EXPECT_FALSE(child->IsSelfActive());
    EXPECT_EQ(active.GetFloatValue(), 0.0f);
    active.SetFloatValue(1.0f);
    EXPECT_TRUE(child->IsSelfActive());
}

TEST_F(LegacyBindingTest, MaterialWritesGoToTheRenderersOwnInstanceWithinItsMaterials)
{
    Renderer* renderer = RendererWith(material, 2);
    Transform& root = *renderer->GetGameObject().QueryTransform();

    CurveTarget outside = Bind(root, "", Material::GetTypeStatic(), "[3]._Color.a");
    // Binding does not check the index against the renderer's two materials; the write does, and
    // refuses.
    ASSERT_EQ(MaterialKindOf(outside.kind), kCurveTargetMaterialVector);
    EXPECT_FALSE(SetCurveTargetValue(outside, 0.25f));
    CurveTarget huge = Bind(root, "", Material::GetTypeStatic(), "[99999999999]._Color.a");
    // The index was held at INT32_MAX when bound, so it is out of range like any other and must
    // not wrap to a valid slot.
    EXPECT_FALSE(SetCurveTargetValue(huge, 0.25f));
    EXPECT_EQ(renderer->GetMaterial(0).GetInstanceID(), material->GetInstanceID()) << "nothing was instantiated";

    CurveTarget alpha = Bind(root, "", Material::GetTypeStatic(), "[1]._Color.a");
    EXPECT_TRUE(SetCurveTargetValue(alpha, 0.25f));
    // The slot refers to its material by instance id, which has to be resolved to reach the
    // object.
    Material* own = PPtr<Material>::FromInstanceID(renderer->GetMaterial(1).GetInstanceID()).Get();
    ASSERT_NE(own, nullptr);
    Keep(own);
    EXPECT_NE(own, material);
    EXPECT_STREQ(own->GetName(), "M (Instance)");
    EXPECT_EQ(own->GetColor(Name("_Color")).w, 0.25f);
    EXPECT_EQ(material->GetColor(Name("_Color")).w, 1.0f) << "the shared material stays as it was";
    // Only the written slot gets an instance; slot 0 still refers to the shared material.
    EXPECT_EQ(renderer->GetMaterial(0).GetInstanceID(), material->GetInstanceID());

    EXPECT_TRUE(SetCurveTargetValue(alpha, 0.5f));
    EXPECT_EQ(PPtr<Material>::FromInstanceID(renderer->GetMaterial(1).GetInstanceID()).Get(), own) << "the instance is made once";

    CurveTarget gloss = Bind(root, "", Material::GetTypeStatic(), "[1]._Glossiness");
    EXPECT_TRUE(SetCurveTargetValue(gloss, 0.75f));
    // Float and texture writes land in the instance that the colour write made.
    EXPECT_EQ(own->GetFloat(Name("_Glossiness")), 0.75f);
    CurveTarget offset = Bind(root, "", Material::GetTypeStatic(), "[1]._MainTex.offset.y");
    EXPECT_TRUE(SetCurveTargetValue(offset, 0.125f));
    // "offset.y" is component 3 of the scale and offset vector, hence w.
    EXPECT_EQ(own->GetTextureScaleAndOffset(Name("_MainTex")).w, 0.125f);
}
