// The particle script classes under the scripting runtime, in child processes: the records the
// calls exchange have the sizes the native side reads and writes, a particle assembly laid out
// otherwise is reported at every domain load, and the class cache is rebuilt from the new domain
// after every domain reload.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Modules/ParticleSystem/ScriptBindings/ParticleSystemBindingRegistration.h"
#include "Modules/ParticleSystem/ScriptBindings/ParticleSystemScriptingClasses.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingObjectLayout.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"

namespace
{
const char kParticleAssembly[] = "TovanEngine.ParticleSystemModule.dll";

// The engine's assemblies with the particle module's, from the game folder given; no user scripts.
bool StartParticleScriptDomain(const char* folder)
{
    std::vector<std::string> names = {"TovanEngine.dll", "TovanEngine.CoreModule.dll", "TovanEngine.TilemapModule.dll", kParticleAssembly};
    while (names.size() < size_t(kFirstUserAssemblyIndex))
        names.push_back("Absent" + std::to_string(names.size()) + ".dll");
    names.push_back("NoScripts.dll");
    std::vector<const char*> pointers;
    for (const std::string& name : names)
        pointers.push_back(name.c_str());
    MonoManager* manager = StartTestMonoManager(folder, pointers.data(), int(pointers.size()));
    if (manager == nullptr)
        return false;
    RegisterParticleSystemBindings();
    manager->ReloadAssembly();
    return true;
}

bool StartParticleScriptDomain()
{
    return StartParticleScriptDomain(MonoTestDataFolder());
}

int32_t RecordBytes(ScriptingClassPtr klass)
{
    return klass != nullptr ? GetScriptingClassInstanceSize(klass) - int32_t(kScriptingObjectHeaderSize) : -1;
}
} // namespace

TEST(ParticleScripting, RecordsHaveTheSizesTheCallsExchange)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        LogCapture log;
        CHILD_CHECK(StartParticleScriptDomain());
        const ParticleSystemScriptingClasses& classes = GetParticleSystemScriptingClasses();
        CHILD_CHECK(RecordBytes(classes.particle) == 120);
        CHILD_CHECK(RecordBytes(classes.particleCollisionEvent) == 40);
        CHILD_CHECK(RecordBytes(classes.particleSystemVertexStream) == 4);
        CHILD_CHECK(RecordBytes(FindScriptingClass(kParticleAssembly, "TovanEngine", "ParticleSystem/MinMaxCurve")) == 32);
        CHILD_CHECK(RecordBytes(FindScriptingClass(kParticleAssembly, "TovanEngine", "ParticleSystem/MinMaxGradient")) == 56);
        CHILD_CHECK(log.CountOfType(kLogTypeError) == 0);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(ParticleScripting, ClassCacheIsRebuiltFromEachNewDomain)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartParticleScriptDomain());
        CHILD_CHECK(GetParticleSystemScriptingClasses().particle != nullptr);
        for (int reload = 0; reload < 2; ++reload)
        {
            GetMonoManager().ReloadAssembly();
            const ParticleSystemScriptingClasses* rebuilt = GetParticleSystemScriptingClassesIfBuilt();
            CHILD_CHECK(rebuilt != nullptr);
            // Each entry is the class as the new domain finds it.
            CHILD_CHECK(rebuilt->particle == FindScriptingClass(kParticleAssembly, "TovanEngine", "ParticleSystem/Particle"));
            CHILD_CHECK(rebuilt->particleCollisionEvent == FindScriptingClass(kParticleAssembly, "TovanEngine", "ParticleCollisionEvent"));
            CHILD_CHECK(rebuilt->particleSystemVertexStream == FindScriptingClass(kParticleAssembly, "TovanEngine", "ParticleSystemVertexStream"));
            CHILD_CHECK(rebuilt->particle != nullptr);
        }
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// The module has the cache rebuilt at every domain load from start-up on, so a particle assembly
// whose in-place records have other sizes than the native side's is named at once, once per load:
// each wrong record with both sizes, nothing for a record of the right size or one it lacks.
TEST(ParticleScripting, RecordsOfTheWrongSizeAreReportedAtEveryDomainLoad)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        LogCapture log;
        RegisterParticleSystemScriptingClassCallbacks();
        CHILD_CHECK(StartParticleScriptDomain(MonoTestDataPath("ParticleRecordSizes").c_str()));
        const char* const kParticle = "The script record ParticleSystem/Particle is 116 bytes long where the particle system exchanges 120";
        const char* const kGradient = "The script record ParticleSystem/MinMaxGradient is 48 bytes long where the particle system exchanges 56";
        CHILD_CHECK(log.Count(kParticle) == 1 && log.Count(kGradient) == 1);
        CHILD_CHECK(log.Count("The script record") == 2);
        CHILD_CHECK(GetParticleSystemScriptingClassesIfBuilt() != nullptr);
        GetMonoManager().ReloadAssembly();
        CHILD_CHECK(log.Count(kParticle) == 2 && log.Count(kGradient) == 2);
        CHILD_CHECK(log.Count("The script record") == 4);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}
