#include "tools/data-folder-builder/BuiltinFont.h"

#include <cstdio>
#include <cstring>
#include <vector>
#include "Modules/TextRendering/Fonts/Font.h"
#include "Modules/TextRendering/Fonts/FontFaces.h"
#include "Modules/TextRendering/Fonts/FontImpl.h"
#include "Modules/TextRendering/Fonts/FreeTypeLibrary.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "tools/data-folder-builder/DataFolderBuilderFiles.h"

namespace
{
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
    // The metrics a font importer stores: the ascent and the line height of the file's face at the
    // font's size, and the descent the rest of the line below the baseline. A font stored without
    // them would lay out lines one descent short.
    if (GetFreeTypeLibrary() == nullptr)
        InitializeFontEngine();
    impl.m_Ascent = 0.0f;
    SetupFontFaces(impl);
    if (impl.m_Ascent == 0.0f)
    {
        ErrorStringFormat("The data-folder builder cannot read the metrics of the built-in font's file '%s'", kEmbeddedFontFile);
        return false;
    }
    impl.m_Descent = impl.m_Ascent - font->m_LineSpacing;
    font->m_Texture = texture;
    if (material == nullptr)
        return true;
    font->m_DefaultMaterial = material;
    if (shader != nullptr)
        material->SetShader(shader);
    // Stored in the material's saved properties: a material being written has no entry yet for
    // its setter to fill, and the text would sample the shader's white default instead.
    FastPropertyName mainTexture;
    mainTexture.Register("_MainTex");
    material->GetSavedProperties().m_TexEnvs[mainTexture].m_Texture = PPtr<Texture>::FromInstanceID(texture->GetInstanceID());
    return true;
}
