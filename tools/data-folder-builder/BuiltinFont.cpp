#include "tools/data-folder-builder/BuiltinFont.h"

#include <cstdio>
#include <cstring>
#include <vector>
#include "Modules/TextRendering/Fonts/Font.h"
#include "Modules/TextRendering/Fonts/FontImpl.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "tools/data-folder-builder/DataFolderBuilderFiles.h"

namespace
{
const char kBuiltinFontName[] = "Arial.ttf";
const char kEmbeddedFontFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char kEmbeddedFamily[] = "DejaVu Sans";
const int32_t kBuiltinFontSize = 16;

bool ReadFontFile(const char* path, dynamic_array<char>& bytes)
{
    FILE* file = fopen(path, "rb");
    if (file == nullptr)
        return false;
    char buffer[65536];
    size_t read = 0;
    while ((read = fread(buffer, 1, sizeof(buffer), file)) != 0)
    {
        const size_t old = bytes.size();
        bytes.resize_uninitialized(old + read);
        memcpy(bytes.data() + old, buffer, read);
    }
    fclose(file);
    return !bytes.empty();
}
} // namespace

bool FillBuiltinFont(databuilder::FileUnderConstruction& builtin)
{
    // A program whose class table holds stand-ins under these names writes the stand-ins as they are.
    Font* font = static_cast<Font*>(builtin.FindNamed(Font::GetTypeStatic(), kBuiltinFontName));
    Texture2D* texture = static_cast<Texture2D*>(builtin.FindNamed(Texture2D::GetTypeStatic(), kBuiltinFontName));
    Material* material = static_cast<Material*>(builtin.FindNamed(Material::GetTypeStatic(), kBuiltinFontName));
    Shader* shader = static_cast<Shader*>(builtin.FindNamed(Shader::GetTypeStatic(), "Font.shader"));
    if (font == nullptr || texture == nullptr)
        return true;
    font->Reset();
    FontImpl& impl = font->GetImpl();
    if (!ReadFontFile(kEmbeddedFontFile, impl.m_FontData))
    {
        ErrorStringFormat("The data-folder builder cannot read the built-in font's file '%s' (fonts-dejavu-core)", kEmbeddedFontFile);
        return false;
    }
    impl.m_ConvertCase = kDynamicFontConvertCase;
    impl.m_FontNames.push_back(core::string(kEmbeddedFamily));
    font->m_FontSize = kBuiltinFontSize;
    font->m_Texture = texture;
    if (material == nullptr)
        return true;
    font->m_DefaultMaterial = material;
    if (shader != nullptr)
        material->SetShader(shader);
    FastPropertyName mainTexture;
    mainTexture.Init("_MainTex");
    material->SetTexture(mainTexture, texture);
    return true;
}
