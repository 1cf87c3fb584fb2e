// The sprite and atlas script calls over the real runtime, in child processes: an atlas fills only
// as much of a script's array as it has room for, a tightly packed sprite refuses its texture
// rectangle, and the atlas request reaches the scripts' event, whose missing or failing listener
// is reported.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Mono/Bindings/CoreInternalCalls.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Sprites/SpriteAtlas.h"
#include "Runtime/Sprites/SpriteAtlasManager.h"
#include "Runtime/Sprites/SpriteBindings.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"

namespace
{
// The same name serves for loading the user assembly and for looking up its class, so the two have
// to agree.
const char kAssembly[] = "SpriteScriptTests.dll";

// Brings up what the script calls need, in order: the script manager, the type system and its
// message callbacks, the native calls, then the assembly reload and the atlas manager. Gives null
// if the manager does not start, and each test checks the result before using it.
ScriptingClassPtr StartDomain()
{
    const char* const engineAssemblies[] = {"TovanEngine.dll", "TovanEngine.CoreModule.dll"};
    const char* const userAssemblies[] = {kAssembly};
    MonoManager* manager = StartTestMonoManagerWithUserAssemblies(engineAssemblies, 2, userAssemblies, 1);
    if (manager == nullptr)
        return nullptr;
    GetMessageHandler().Initialize(TypeManager::Get(), Object::GetTypeStatic());
    TypeManager::Get()->InitializeAllClasses();
    TypeManager::Get()->PostInitializeAllClasses();
    GetMessageHandler().ResolveCallbacks();
    RegisterCoreInternalCalls();
    RegisterSpriteBindings();
    manager->ReloadAssembly();
    rendertest::EnsureRendererEnvironment();
    CreateSpriteAtlasManager();
    return manager->GetScriptingClassByAssembly(core::string("SpriteScriptTests"), core::string(""), core::string(kAssembly));
}

// The rectangle covers the whole 16 x 16 texture that NewTexture makes. The error text is dropped,
// and the callers use the result without testing it for null.
Sprite* NewSprite(Texture2D& texture)
{
    char error[256] = {};
    return CreateSprite(texture, Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f), 16, 0, kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0), error, sizeof(error));
}

Texture2D* NewTexture()
{
    Texture2D* texture = NewObject<Texture2D>();
    return texture->InitTexture(16, 16, TextureFormat::RGBA32, 0, 1, -1) ? texture : nullptr;
}

// A null object becomes the text "null", so a call that returned nothing fails the comparison
// instead of being dereferenced. The cast is unchecked: the object passed in must be a string.
std::string Text(ScriptingObjectPtr string)
{
    return string != nullptr ? std::string(ScriptingStringToUtf8(reinterpret_cast<ScriptingStringPtr>(string)).c_str()) : std::string("null");
}
}

TEST(SpriteScripts, AnAtlasFillsOnlyTheRoomTheArrayHasWithCopiesOfItsSprites)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        ScriptingClassPtr tests = StartDomain();
        CHILD_CHECK(tests != nullptr);
        Texture2D* texture = NewTexture();
        CHILD_CHECK(texture != nullptr);
        SpriteAtlas* atlas = NewObject<SpriteAtlas>();
        for (int i = 0; i < 5; ++i)
            atlas->GetPackedSprites().push_back(PPtr<Sprite>::FromInstanceID(NewSprite(*texture)->GetInstanceID()));
        // Five sprites are packed, so room for 2 is shorter than the atlas and room for 10 is
        // longer.
        for (const auto& c : {std::pair<int32_t, int32_t>{2, 202}, {10, 505}})
        {
            int32_t length = c.first;
            // An object argument is passed as the reference itself and a value argument by its
            // address, so length has to stay alive through the call.
            void* arguments[] = {GetScriptingWrapper(atlas), &length};
            bool threw = false;
            ScriptingObjectPtr boxed = InvokeStaticMethod(tests, "FillArray", arguments, &threw);
            CHILD_CHECK(!threw && boxed != nullptr);
            // Unboxing reads through the object, so the check for null has to come first.
            const int32_t answer = UnboxScriptingInt(boxed);
            printf("array of %d: %d\n", length, answer);
            CHILD_CHECK(answer == c.second);
        }
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(SpriteScripts, ATightlyPackedSpriteRefusesItsTextureRect)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        ScriptingClassPtr tests = StartDomain();
        CHILD_CHECK(tests != nullptr);
        Texture2D* texture = NewTexture();
        CHILD_CHECK(texture != nullptr);
        Sprite* sprite = NewSprite(*texture);
        void* arguments[] = {GetScriptingWrapper(sprite)};
        CHILD_CHECK(Text(InvokeStaticMethod(tests, "TextureRectOf", arguments)) == "rect 16");
        // Replaces the two lowest settings bits with 1 and keeps the others. The same wrapper is
        // passed again, so only this change can turn the rectangle into the refusal.
        sprite->GetRenderData().settingsRaw = (sprite->GetRenderData().settingsRaw & ~3u) | 1u;
        const std::string refused = Text(InvokeStaticMethod(tests, "TextureRectOf", arguments));
        printf("%s\n", refused.c_str());
        CHILD_CHECK(refused == "Sprite is not rectangle-packed. TextureRect is invalid.");
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(SpriteScripts, TheAtlasRequestReportsAMissingOrFailingListener)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    const struct
    {
        int32_t mode;
        const char* logged;
    } kCases[] = {
        {0, "SpriteAtlasManager.atlasRequested wasn't listened to while T requested."},
        {1, "Sprite Atlas : Exception triggering SpriteAtlasManager.atlasRequested callback."},
        {2, nullptr},
    };
    for (const auto& c : kCases)
    {
        // Static locals can be used in a lambda without being captured, which is how each case
        // reaches the child's body. They have to be set before RunInChild is called.
        static int32_t s_Mode;
        static const char* s_Logged;
        s_Mode = c.mode;
        s_Logged = c.logged;
        ChildResult result = RunInChild([] {
            ScriptingClassPtr tests = StartDomain();
            CHILD_CHECK(tests != nullptr);
            void* arguments[] = {&s_Mode};
            InvokeStaticMethod(tests, "Listen", arguments);
            Texture2D* texture = NewTexture();
            CHILD_CHECK(texture != nullptr);
            Sprite* sprite = NewSprite(*texture);
            // The tag is the "T" in the first expected message. It is added before the refresh, so
            // the refresh sees a sprite that names an atlas.
            sprite->GetAtlasTags().push_back(core::string("T"));
            sprite->RefreshAtlasRenderData();
            // Created only now, so that it covers the update and not the start-up above.
            LogCapture log;
            GetSpriteAtlasManager().Update();
            printf("%s\n", log.All().c_str());
            // A working listener has no message to look for. What shows success is that no
            // requested tag is left after the update.
            if (s_Logged != nullptr)
                CHILD_CHECK(log.Contains(s_Logged));
            else
                CHILD_CHECK(GetSpriteAtlasManager().GetRequestedTags().empty());
            return 0;
        });
        EXPECT_EQ(result.exitCode, 0) << c.mode << "\n" << result.output;
    }
}
