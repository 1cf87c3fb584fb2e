// Scripts hear of a dynamic font's texture rebuild once per outermost rebuild, also when the
// text meshes' refresh forces the texture to grow a second time. The runtime starts once per
// process: each body runs in a child.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Modules/TextRendering/TextMeshCache.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Modules/TextRendering/Tests/TextRenderingTestSupport.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"

namespace
{
ScriptingImagePtr s_TestScripts = nullptr;
Font* s_RefreshedFont = nullptr;
int s_Refreshes = 0;

bool StartTextTestDomain()
{
    static const char* const kEngine[] = {"TovanEngine.dll", "TovanEngine.CoreModule.dll", "TovanEngine.TilemapModule.dll",
                                          "TovanEngine.TextRenderingModule.dll"};
    static const char* const kUser[] = {"TextRenderingTestScripts.dll"};
    MonoManager* manager = StartTestMonoManagerWithUserAssemblies(kEngine, 4, kUser, 1);
    if (manager == nullptr)
        return false;
    RegisterTextRenderingBindings();
    manager->ReloadAssembly();
    if (manager->GetAssemblyImages().size() <= size_t(kFirstUserAssemblyIndex))
        return false;
    s_TestScripts = manager->GetAssemblyImages()[kFirstUserAssemblyIndex];
    return s_TestScripts != nullptr;
}

ScriptingObjectPtr CallCounter(const char* method)
{
    return InvokeStaticMethod(FindScriptingClassInImage(s_TestScripts, "TextRenderingTests", "RebuildCounter"), method, nullptr);
}

int RebuildCount()
{
    return *static_cast<int*>(UnboxScriptingObject(CallCounter("Count")));
}

std::vector<uint16_t> Letters(int count)
{
    std::vector<uint16_t> codes;
    for (int i = 0; i < count; ++i)
        codes.push_back(uint16_t(i < 26 ? 'A' + i : 'a' + (i - 26)));
    return codes;
}

// The text meshes' refresh after the first rebuild asks for larger characters: the texture grows
// and is rebuilt once more inside the refresh.
void RefreshWithLargerCharacters()
{
    if (s_RefreshedFont == nullptr || s_Refreshes++ > 0)
        return;
    const std::vector<uint16_t> many = Letters(52);
    static_cast<void>(s_RefreshedFont->GetImpl().RequestCharactersInTexture(many.data(), 52, 96, 0, nullptr, 1.0f));
}

class FontRebuildScriptingTest : public texttest::FontTest
{
};
} // namespace

TEST_F(FontRebuildScriptingTest, ScriptsHearEachOutermostRebuildOnce)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([this] {
        CHILD_CHECK(StartTextTestDomain());
        Font* font = NewDynamicFont("TovanTest-Regular.ttf", 64);
        FontImpl& impl = font->GetImpl();
        CallCounter("Listen");

        // Awakened as made in code, the font tells the scripts; loaded from a file it did too.
        font->AwakeFromLoad(kDefaultAwakeFromLoad);
        CHILD_CHECK(RebuildCount() == 1);

        const std::vector<uint16_t> many = Letters(52);
        const uint32_t before = impl.textureHeight * impl.textureWidth;
        CHILD_CHECK(impl.RequestCharactersInTexture(many.data(), 52, 64, 0, nullptr, 1.0f));
        CHILD_CHECK(impl.textureHeight * impl.textureWidth > before);
        CHILD_CHECK(RebuildCount() == 2);

        // A refresh that rebuilds again inside the first rebuild: still one call.
        s_RefreshedFont = font;
        RegisterTextMeshRefresh(RefreshWithLargerCharacters);
        const uint32_t grown = impl.textureHeight * impl.textureWidth;
        // The same characters at a larger size do not fit beside the first ones: a rebuild.
        CHILD_CHECK(impl.RequestCharactersInTexture(many.data(), 52, 80, 0, nullptr, 1.0f));
        UnregisterTextMeshRefresh(RefreshWithLargerCharacters);
        // The nested rebuild is not refreshed inside the refresh: the outermost one refreshes again.
        CHILD_CHECK(s_Refreshes == 2);
        CHILD_CHECK(impl.textureHeight * impl.textureWidth > grown);
        CHILD_CHECK(impl.IsCharacterInTexture('A', 96, 0));
        CHILD_CHECK(RebuildCount() == 3);
        const std::string names = ScriptingStringToUtf8(reinterpret_cast<ScriptingStringPtr>(CallCounter("Names"))).c_str();
        CHILD_CHECK(names == "TovanTest;TovanTest;TovanTest;");
        CallCounter("Stop");
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// The text classes' calls as scripts use them: the generator's counts, its list filling and its
// disposal, the font's line height, the colour conversion and the element's own material.
TEST_F(FontRebuildScriptingTest, ScriptsDriveTheTextClasses)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([this] {
        CHILD_CHECK(StartTextTestDomain());
        Font* font = NewDynamicFont("TovanTest-Regular.ttf", 16);
        font->m_LineSpacing = 17.9f;
        Material* material = NewObject<Material>();
        font->m_DefaultMaterial = material;
        void* arguments[] = {GetScriptingWrapper(font)};
        ScriptingObjectPtr text = InvokeStaticMethod(FindScriptingClassInImage(s_TestScripts, "TextRenderingTests", "TextChecks"), "Run", arguments);
        const std::string log = text != nullptr ? ScriptingStringToUtf8(reinterpret_cast<ScriptingStringPtr>(text)).c_str() : "";
        printf("%s\n", log.c_str());
        CHILD_CHECK(log == "before=0;after=24;listed=24;reused=True;version=1;disposed=GetRef;lineHeight=17;dynamic=True;color=255,0,128,255;material=True;");
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}
