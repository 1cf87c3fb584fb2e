// The built-in font of a builder-written data folder, loaded through the built-in resources with
// the engine's own classes: a dynamic font carrying DejaVu Sans, drawn with its material of the
// packed "Font.shader" into its own texture, rendering the characters it is asked for.
#include <gtest/gtest.h>
#include <cmath>
#include "Modules/TextRendering/Fonts/Font.h"
#include "Modules/TextRendering/Fonts/FontImpl.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/CurrentDirectory.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/NullGfxDevice.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "tools/data-folder-builder/DataFolderBuilder.h"

namespace
{
int CheckTheBuiltinFont()
{
    playertests::EnsurePlayerObjectModel();
    TemporaryFolder folder;
    SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
    CreateFileSystem();
    databuilder::DataFolderDescription description;
    databuilder::SceneDescription main;
    main.path = "Assets/Main.scene";
    description.scenes = {main};
    description.builtinResources = true;
    CHILD_CHECK_CODE(databuilder::WriteDataFolder(folder.Path(), description), 1);
    SetCurrentDirectory(folder.Path().c_str());
    CreateAsyncReadManager();
    CreatePersistentManager();
    GetPersistentManager().AddPathRedirect("library/tovan default resources", (folder.Path() + "/Resources/tovan default resources").c_str());
    CreateBuiltinResourceManager();
    InitializeBuiltinResources();
    CreateGraphicsCapsInstance();
    SetGfxDevice(TOVAN_NEW(NullGfxDevice, kMemGfxDevice)());

    Font* font = static_cast<Font*>(GetBuiltinResourceManager().GetResource(Font::GetTypeStatic(), core::string("Arial.ttf")));
    CHILD_CHECK_CODE(font != nullptr, 2);
    CHILD_CHECK_CODE(GetPersistentManager().FindLocalId(font->GetInstanceID()) == 10102, 3);
    CHILD_CHECK_CODE(font->IsDynamic(), 4);
    FontImpl& impl = font->GetImpl();
    CHILD_CHECK_CODE(!impl.m_FontNames.empty() && impl.m_FontNames[0] == "DejaVu Sans", 5);
    CHILD_CHECK_CODE(impl.m_FontData.size() > 100000, 6);
    CHILD_CHECK_CODE(font->GetAscent() > 0.0f, 7);
    // DejaVu Sans at 16 px: ascender 1901, descender -483 and line height 2384 of 2048 units per em,
    // so a line spans the ascent and the descent.
    CHILD_CHECK_CODE(std::fabs(font->GetAscent() - 1901.0f * 16.0f / 2048.0f) < 1e-3f, 15);
    CHILD_CHECK_CODE(std::fabs(font->m_LineSpacing - 2384.0f * 16.0f / 2048.0f) < 1e-3f, 16);
    CHILD_CHECK_CODE(std::fabs(impl.m_Descent + 483.0f * 16.0f / 2048.0f) < 1e-3f, 17);
    Material* material = font->GetDefaultMaterial().Get();
    CHILD_CHECK_CODE(material != nullptr && material->GetShader() != nullptr, 8);
    CHILD_CHECK_CODE(std::string(material->GetShader()->GetName()) == "Hidden/Font Text", 9);
    Texture2D* texture = static_cast<Texture2D*>(font->m_Texture.Get());
    CHILD_CHECK_CODE(texture != nullptr && font->GetTextureInstanceID() == texture->GetInstanceID(), 10);
    // The material samples the font's own texture, not the shader's white default.
    FastPropertyName mainTexture;
    mainTexture.Register("_MainTex");
    const auto saved = material->GetSavedProperties().m_TexEnvs.find(mainTexture);
    CHILD_CHECK_CODE(saved != material->GetSavedProperties().m_TexEnvs.end() && saved->second.m_Texture.GetInstanceID() == texture->GetInstanceID(), 14);
    const uint16_t text[] = {'A', 'g'};
    CHILD_CHECK_CODE(impl.RequestCharactersInTexture(text, 2, 16, 0, nullptr, 1.0f), 11);
    CHILD_CHECK_CODE(impl.IsCharacterInTexture('g', 16, 0), 12);
    CHILD_CHECK_CODE(impl.GetCharacterAdvance('A', 16, 0) > 0.0f, 13);
    return 0;
}
} // namespace

TEST(BuiltinFont, IsADynamicDejaVuSansDrawnWithTheFontShader)
{
    ChildResult result = RunInChild(&CheckTheBuiltinFont);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
