// The shader registry as the global managers file stores it, written by the engine's writer and
// read back through the persistent manager.
#include <gtest/gtest.h>
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TextAsset.h"
#include "Runtime/Testing/Serialization/PersistentManagerTestSupport.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// The fixture file is written under this path and looked up under it again, so both halves of a
// test must use the same constant.
const char kManagersPath[] = "mem:/globalgamemanagers";

class ScriptMapperFileTest : public persistenttests::PersistentManagerTest
{
protected:
    void SetUp() override
    {
        PersistentManagerTest::SetUp();
        shaderruntimetests::EnsureShaderObjectModel();
    }
    Object* Load(int64_t localIdentifier)
    {
        // Turns the stored local identifier into an instance ID through the manager and
        // dereferences that, so the test calls it after StartManager.
        return DereferenceInstanceID(manager->GetInstanceIDFromPathAndLocalID(kManagersPath, localIdentifier));
    }
};

// Fills the serialized description and does not parse it, so the file receives a shader that still
// has its description: one sub-shader with one default pass.
Shader* AddStoredShader(persistenttests::FixtureFile& file, int64_t localIdentifier, const char* name)
{
    Shader* shader = file.Add<Shader>(localIdentifier);
    shaderruntimetests::FillSerializedShader(*shader->GetSerializedForm(), name, {shaderruntimetests::SubShaderDesc{{shaderruntimetests::PassDesc()}}});
    return shader;
}
}

TEST_F(ScriptMapperFileTest, StoredRegistryFindsShadersByNameAndSkipsForeignEntries)
{
    {
        // The inner scope ends the file object's life before the manager starts. Later checks load
        // the objects again by local identifier instead of using these pointers.
        persistenttests::FixtureFile file(kManagersPath);
        ScriptMapper* mapper = file.Add<ScriptMapper>(5);
        Shader* first = AddStoredShader(file, 10, "X");
        Shader* second = AddStoredShader(file, 11, "X");
        Shader* skybox = AddStoredShader(file, 12, "Skybox/6 Sided");
        TextAsset* text = file.Add<TextAsset>(13);
        mapper->AddShaderWithName(core::string("X"), PPtr<Shader>(first));
        mapper->AddShaderWithName(core::string("X"), PPtr<Shader>(second));
        mapper->AddShaderWithName(core::string("Skybox/6 Sided"), PPtr<Shader>(skybox));
        // FromInstanceID lets a text asset's ID stand in a shader reference, which plants the
        // foreign entry.
        mapper->AddShaderWithName(core::string("M"), PPtr<Shader>::FromInstanceID(text->GetInstanceID()));
    }
    StartManager();
    Object* loaded = Load(5);
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(loaded->Is<ScriptMapper>());
    ScriptMapper* mapper = static_cast<ScriptMapper*>(loaded);
    SetManagerInContext(kScriptMapperSlot, mapper);
    EXPECT_EQ(GetScriptMapperPtr(), mapper);
    // The two "X" shaders, the skybox and the text asset make four. The foreign entry survives
    // reading and is skipped at lookup.
    EXPECT_EQ(mapper->GetShaders().m_ObjectToName.size(), 4u);

    Shader* first = static_cast<Shader*>(Load(10));
    Shader* second = static_cast<Shader*>(Load(11));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Whichever of the two is hidden, the ordinary one is found.
    for (Shader* hidden : {first, second})
    {
        // Both flags are cleared every round, or the shader hidden in the first round would still
        // be hidden in the second.
        first->SetHideFlags(0);
        second->SetHideFlags(0);
        hidden->SetHideFlags(61);
        EXPECT_EQ(mapper->FindShader(core::string("X")), hidden == first ? second : first);
    }
    EXPECT_EQ(mapper->FindShader(core::string("RenderFX/Skybox")), Load(12));
    EXPECT_STREQ(mapper->FindShader(core::string("RenderFX/Skybox"))->GetName(), "Skybox/6 Sided");
    {
        LogCapture log;
        EXPECT_EQ(mapper->FindShader(core::string("M")), nullptr);
        EXPECT_EQ(log.CountOfType(kLogTypeWarning), 1u) << log.All();
    }
    // The slot is emptied before the mapper is destroyed, so the context does not keep a dangling
    // pointer.
    SetManagerInContext(kScriptMapperSlot, nullptr);
    DestroyLoaded({mapper->GetInstanceID(), first->GetInstanceID(), second->GetInstanceID(),
        manager->GetInstanceIDFromPathAndLocalID(kManagersPath, 12), manager->GetInstanceIDFromPathAndLocalID(kManagersPath, 13)});
}
