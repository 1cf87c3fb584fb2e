// Materials made at run time: per-owner instances, copies of properties, the built-in materials,
// and the clone path of self-cloning material classes.
#include <gtest/gtest.h>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Testing/Shaders/MaterialTestSupport.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Testing/LogCapture.h"

// A material class that makes its own copies, as procedural materials do.
class SelfCloningTestMaterial : public Material
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(SelfCloningTestMaterial, Material)
public:
    SelfCloningTestMaterial(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
};
// Each class needs a persistent ID of its own, so the two test classes take different offsets into
// the range kept for tests.
IMPLEMENT_OBJECT_CLASS(SelfCloningTestMaterial, {.persistentTypeID = kFirstTestPersistentTypeID + 4901})

class DerivedSelfCloningTestMaterial : public SelfCloningTestMaterial
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(DerivedSelfCloningTestMaterial, SelfCloningTestMaterial)
public:
    DerivedSelfCloningTestMaterial(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
};
IMPLEMENT_OBJECT_CLASS(DerivedSelfCloningTestMaterial, {.persistentTypeID = kFirstTestPersistentTypeID + 4902})

namespace
{
using materialtests::DeclaredProperties;
using materialtests::Name;

// The tests count this text in the log, so it has to follow the wording of the message the
// material code writes.
const char kEditModeMessage[] =
    "Instantiating material due to calling renderer.material during edit mode. This will leak materials into the scene. You most likely want "
    "to use renderer.sharedMaterial instead.";

// Counts calls of the clone function below. It outlives a single test, so a test that reads it
// first sets it to 0.
int s_Clones = 0;

// Stands in for a class's own copying: it counts the call and returns a fresh object of the exact
// class. Nothing is taken from the source, so the copy has none of its shader or properties.
Material* CloneSelfCloning(Material& source)
{
    ++s_Clones;
    Material* copy = NewObject<SelfCloningTestMaterial>();
    // A new object is not ready for use until it has been reset and then woken, in that order.
    copy->Reset();
    copy->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return copy;
}

// Adds owner objects to the material fixture and returns the class-wide material state to its
// start after each test.
class MaterialCreationTest : public materialtests::MaterialFixture
{
protected:
    void TearDown() override
    {
        // The built-in materials are the class's; forget them with the objects of this test.
        for (Material* builtin : {Material::GetDefaultMaterial(), Material::GetStandardMaterial()})
            if (builtin != nullptr)
                materials.push_back(builtin);
        Material::CleanupClass();
        // The class is set up again at once, so the next test finds it ready to use.
        Material::InitializeClass();
        SetProceduralMaterialClass(nullptr, nullptr);
        MaterialFixture::TearDown();
    }
    Object* MakeOwner()
    {
        Object* owner = NewObject<testclasses::TestLight>();
        owners.push_back(owner);
        return owner;
    }
    // TearDown does not destroy owners, so each test that makes one calls this as its last step.
    // Clearing the list keeps a second call from destroying them twice.
    void DestroyOwners()
    {
        for (Object* owner : owners)
            DestroySingleObject(owner);
        owners.clear();
    }
    std::vector<Object*> owners;
};

const DeclaredProperties kColored = {{{"_Glossiness", 0.5f}}, {{"_Color", Vector4f(1, 0, 0, 1)}}, {}};

// An instance remembers its owner's ID, and that decides whether a request gives it back or makes
// a copy. Asking for a with a's instance returns it, while asking for b with the same material
// makes a new one with a second " (Instance)" in its name.
TEST_F(MaterialCreationTest, OwnersGetOneInstanceEach)
{
    Material* source = MakeMaterial(MakeShader("Test/Colored", kColored));
    source->SetName("M");
    Object* a = MakeOwner();
    Object* b = MakeOwner();

    Material* forA = Keep(Material::GetInstantiatedMaterial(source, a, false));
    EXPECT_STREQ(forA->GetName(), "M (Instance)");
    EXPECT_EQ(forA->GetOwnerInstanceID(), a->GetInstanceID());
    // The shared data is marked with the instance's own ID, which shows that it is not still the
    // source's data.
    EXPECT_EQ(forA->GetSharedMaterialData()->m_OwnerInstanceID, forA->GetInstanceID());
    EXPECT_EQ(Material::GetInstantiatedMaterial(forA, a, false), forA) << "the owner's instance comes back unchanged";
    Material* forB = Keep(Material::GetInstantiatedMaterial(forA, b, false));
    EXPECT_NE(forB, forA);
    EXPECT_STREQ(forB->GetName(), "M (Instance) (Instance)");
    EXPECT_EQ(Material::GetInstantiatedMaterial(source, nullptr, false), source) << "no owner: a material that is no one's instance";
    DestroyOwners();
}

// Every call passes the source, not the earlier instance, so each one has to instantiate again.
// Passing true as the last argument silences the message, so three calls give two reports.
TEST_F(MaterialCreationTest, EditModeInstancingIsReportedEveryCall)
{
    Material* source = MakeMaterial(MakeShader("Test/Colored", kColored));
    Object* owner = MakeOwner();
    SetIsWorldPlaying(false);
    LogCapture log;
    Keep(Material::GetInstantiatedMaterial(source, owner, false));
    Keep(Material::GetInstantiatedMaterial(source, owner, false));
    Keep(Material::GetInstantiatedMaterial(source, owner, true));
    // The playing flag is global and is put back before the check, so later tests do not run in
    // edit mode.
    SetIsWorldPlaying(true);
    EXPECT_EQ(log.Count(kEditModeMessage), 2u) << log.All();
    DestroyOwners();
}

// Everything set on the source must be found on the instance: keyword, tag, disabled pass, queue
// and float. Each side is then changed and the other one checked, which would fail if they still
// shared data.
TEST_F(MaterialCreationTest, InstanceStartsEqualAndThenLivesApart)
{
    Material* source = MakeMaterial(MakeShader("Test/Colored", kColored));
    source->EnableKeyword("MATERIAL_INSTANCE_KEYWORD");
    source->SetOverrideTag("RenderType", "Opaque");
    source->SetShaderPassEnabled("Always", false);
    source->SetCustomRenderQueue(2100);
    source->SetFloat(Name("_Glossiness"), 0.75f);
    Object* owner = MakeOwner();
    Material* instance = Keep(Material::GetInstantiatedMaterial(source, owner, true));

    EXPECT_EQ(instance->GetShaderInstanceID(), source->GetShaderInstanceID());
    EXPECT_EQ(instance->GetFloat(Name("_Glossiness")), 0.75f);
    // The saved properties are checked apart from the value read above, since they are a separate
    // store that the copy must also fill.
    EXPECT_EQ(instance->GetSavedProperties().m_Floats.at(Name("_Glossiness")), 0.75f);
    EXPECT_TRUE(instance->IsKeywordEnabled("MATERIAL_INSTANCE_KEYWORD"));
    EXPECT_EQ(instance->GetTag("RenderType", false, ""), "Opaque");
    EXPECT_FALSE(instance->GetShaderPassEnabled("Always"));
    EXPECT_EQ(instance->GetCustomRenderQueue(), 2100);

    instance->SetColor(Name("_Color"), Vector4f(0, 1, 0, 1));
    source->SetFloat(Name("_Glossiness"), 0.1f);
    EXPECT_EQ(source->GetColor(Name("_Color")).x, 1.0f);
    EXPECT_EQ(instance->GetFloat(Name("_Glossiness")), 0.75f);
    DestroyOwners();
}

// Copying properties replaces the target's whole property sheet but not its shader. The target
// then has _Glossiness, which its own shader does not declare, and has lost _Cutoff, which it
// does.
TEST_F(MaterialCreationTest, CopyingPropertiesKeepsTheTargetsShader)
{
    Material* source = MakeMaterial(MakeShader("Test/Colored", kColored));
    source->SetFloat(Name("_Glossiness"), 0.9f);
    Material* target = MakeMaterial(MakeShader("Test/Other", DeclaredProperties{{{"_Cutoff", 0.5f}}, {}, {}}));
    const InstanceID targetShader = target->GetShaderInstanceID();
    target->CopyPropertiesFromMaterial(*source);
    EXPECT_EQ(target->GetShaderInstanceID(), targetShader);
    EXPECT_EQ(target->GetFloat(Name("_Glossiness")), 0.9f) << "the source's sheet, unchanged";
    EXPECT_FALSE(target->HasProperty(Name("_Cutoff")));
    // The states built earlier no longer match the new properties, so they must be marked for
    // rebuilding.
    EXPECT_TRUE(target->GetSharedMaterialData()->HasFlag(kMaterialDataStatesStale));

    // A full copy, by contrast, takes over the shader as well as the values.
    Material* copy = Keep(Material::CreateMaterialCopy(*source, 0));
    EXPECT_EQ(copy->GetShaderInstanceID(), source->GetShaderInstanceID());
    EXPECT_EQ(copy->GetFloat(Name("_Glossiness")), 0.9f);
}

// The standard material can be had at once and stays the same object on later calls. The default
// material is null until the callback for engine graphics has run.
TEST_F(MaterialCreationTest, BuiltinMaterials)
{
    Material* standard = Material::GetStandardMaterial();
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(Material::GetStandardMaterial(), standard);
    EXPECT_EQ(standard->GetShader(), errorShader) << "no shader named Standard here";
    EXPECT_EQ(standard->GetHideFlags(), 61u);

    Material* instance = Keep(Material::GetInstantiatedMaterial(nullptr, MakeOwner(), true));
    EXPECT_NE(instance, standard);
    EXPECT_EQ(instance->GetShaderInstanceID(), standard->GetShaderInstanceID()) << "an empty slot instantiates the standard material";

    EXPECT_EQ(Material::GetDefaultMaterial(), nullptr);
    GetGlobalCallbacks().didInitializeEngineGraphics.Invoke();
    Material* defaultMaterial = Material::GetDefaultMaterial();
    ASSERT_NE(defaultMaterial, nullptr);
    // The default material has no shader assigned, yet its data is built with the error shader.
    EXPECT_EQ(defaultMaterial->GetShaderInstanceID(), kInstanceIDNone);
    EXPECT_EQ(defaultMaterial->GetSharedMaterialData()->m_BuiltForShader, errorShader);
    DestroyOwners();
}

// The registered clone function is used only when the material's type is exactly the registered
// class. A derived class takes the normal path and comes back as a plain Material.
TEST_F(MaterialCreationTest, OnlyTheExactSelfCloningClassClonesItself)
{
    SetProceduralMaterialClass(SelfCloningTestMaterial::GetTypeStatic(), &CloneSelfCloning);
    s_Clones = 0;
    Object* owner = MakeOwner();
    Material* procedural = Keep(NewObject<SelfCloningTestMaterial>());
    procedural->SetShader(MakeShader("Test/Colored", kColored));
    Material* copy = Keep(Material::GetInstantiatedMaterial(procedural, owner, true));
    EXPECT_EQ(s_Clones, 1);
    EXPECT_EQ(copy->GetType(), SelfCloningTestMaterial::GetTypeStatic());

    Material* derived = Keep(NewObject<DerivedSelfCloningTestMaterial>());
    derived->SetShader(procedural->GetShader());
    Material* plain = Keep(Material::GetInstantiatedMaterial(derived, owner, true));
    // The count is still 1, so the derived material did not go through the clone function.
    EXPECT_EQ(s_Clones, 1);
    EXPECT_EQ(plain->GetType(), Material::GetTypeStatic());
    DestroyOwners();
}
}
