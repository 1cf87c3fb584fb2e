/*
 * Builds three procedural materials in a file under construction, each with its package archive,
 * inputs and output textures. Every entry point reads the package from disk before it adds
 * anything, so an unreadable package leaves the file as it was. After that the archive is added,
 * the material is pointed at it, and the inputs and outputs are appended to the material through
 * writable references. The entry points share the helpers at the top but no state, so they can be
 * called in any order.
 */
#include "tools/data-folder-builder/ProceduralMaterialScene.h"
#include <cstdio>
#include <cstring>
#include <vector>
#include "Modules/Substance/Assets/ProceduralMaterial.h"
#include "Modules/Substance/Assets/ProceduralTexture.h"
#include "Modules/Substance/Assets/SubstanceArchive.h"
#include "Modules/Substance/Assets/SubstancePackageData.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "tools/data-folder-builder/DataFolderBuilderFiles.h"

namespace databuilder
{
namespace
{
// Appends the file to `bytes` in pieces of at most 4096 bytes: 10000 bytes arrive as 4096, 4096
// and 1808. Callers pass an empty vector, so an empty file gives false just as one that cannot be
// opened does.
bool ReadPackage(const std::string& path, std::vector<uint8_t>& bytes)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    uint8_t buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof(buffer), file)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(file);
    return !bytes.empty();
}

// Copies the listed floats into the scalar value from index 0 on. Scalars beyond the list keep
// what the SubstanceInput constructor gave them, and an empty list touches none, which is how the
// texture inputs are made. The list must not be longer than the scalar array. Whole-number inputs
// pass their value as floats too.
SubstanceInput Input(const char* name, int32_t internalType, int32_t type, uint32_t uid, std::initializer_list<float> value)
{
    SubstanceInput input;
    input.name = name;
    input.internalType = internalType;
    input.type = type;
    input.internalIdentifier = uid;
    size_t i = 0;
    for (float v : value)
        input.value.scalar[i++] = v;
    return input;
}
// A 2 x 2 RGBA32 texture of the given pixels, rows from the bottom.
Texture2D* AddInputTexture(FileUnderConstruction& level, const char* name, const uint8_t (&pixels)[16], int32_t usageMode)
{
    Texture2D* texture = level.Add<Texture2D>();
    if (texture == nullptr)
        return nullptr;
    texture->SetName(name);
    // The texture must be set up before its pixels are loaded. At four bytes a pixel, 2 x 2 pixels
    // take 16 bytes, exactly the size the array parameter enforces.
    if (!texture->InitTexture(2, 2, TextureFormat::RGBA32, 0, 1, 1) || !texture->LoadRawTextureData(pixels, sizeof(pixels)))
        return nullptr;
    texture->SetUsageModeNoApply(usageMode);
    return texture;
}
} // namespace

Object* AddProceduralMaterialResource(FileUnderConstruction& level, const std::string& packagePath)
{
    std::vector<uint8_t> package;
    if (!ReadPackage(packagePath, package))
    {
        ErrorStringFormat("The data-folder builder cannot read the procedural package '%s'", packagePath.c_str());
        return nullptr;
    }
    SubstanceArchive* archive = level.Add<SubstanceArchive>();
    archive->SetName("Checker.tsbp");
    archive->GetPackageData()->GetPackageBytes().assign(package.data(), package.data() + package.size());
    ProceduralMaterial* material = level.Add<ProceduralMaterial>();
    material->SetName("Checker");
    material->SetSubstancePackage(archive);
    // A reference into the material itself, so the writes below take effect without being handed
    // back.
    ProceduralMaterialData& data = material->GetDataForWriting();
    data.m_PrototypeName = "Checker";
    data.m_LoadingBehavior = kLoadingGenerate;
    data.m_Flags |= kMaterialReadable;
    // After the name come the internal type, the type, the uid and the starting value, so "tiles"
    // has uid 3 and value 2. The uids must differ within a material.
    data.m_Inputs.push_back(Input("$outputsize", 8, 3, 1, {5, 4}));
    data.m_Inputs.push_back(Input("tiles", 4, 1, 3, {2}));
    data.m_Inputs.push_back(Input("colorA", 3, 6, 4, {0, 1, 0, 1}));
    data.m_Inputs.push_back(Input("colorB", 3, 6, 5, {0, 0, 0, 1}));
    const char* names[] = {"Checker_baseColor", "Checker_height"};
    // The uid also picks the name, as uid - 100, so the uids must stay consecutive from 100 and in
    // the order of `names`.
    for (uint64_t uid : {100u, 101u})
    {
        ProceduralTexture* texture = level.Add<ProceduralTexture>();
        texture->SetName(names[uid - 100]);
        // The same number fills both 32-bit halves: 100 becomes 0x0000006400000064. The loop
        // variable is 64 bits wide because shifting a 32-bit value by 32 is undefined.
        texture->GetDescriptionForWriting().m_SubstanceTextureUID = (uid << 32) | uid;
        texture->GetDescriptionForWriting().Format = 1;
        // Without an alpha source the output keeps its own alpha, not its red as grey alpha.
        texture->GetDescriptionForWriting().AlphaSourceIsGrayscale = false;
        material->GetTexturesForWriting().push_back(PPtr<ProceduralTexture>(texture));
    }
    return material;
}

// Describes its inputs in a table, so that a new case for the setters is one more row. The rest
// follows the same steps as the Checker material, with a single output.
Object* AddProceduralRoundingResource(FileUnderConstruction& level, const std::string& packagePath)
{
    std::vector<uint8_t> package;
    if (!ReadPackage(packagePath, package))
    {
        ErrorStringFormat("The data-folder builder cannot read the procedural package '%s'", packagePath.c_str());
        return nullptr;
    }
    SubstanceArchive* archive = level.Add<SubstanceArchive>();
    archive->SetName("Rounding.tsbp");
    archive->GetPackageData()->GetPackageBytes().assign(package.data(), package.data() + package.size());
    ProceduralMaterial* material = level.Add<ProceduralMaterial>();
    material->SetName("Rounding");
    material->SetSubstancePackage(archive);
    ProceduralMaterialData& data = material->GetDataForWriting();
    data.m_PrototypeName = "Rounding";
    data.m_LoadingBehavior = kLoadingNothing;
    struct Row
    {
        const char* name;
        int32_t internalType;
        // Sets the clamp flag, independently of whether the row has a range of its own.
        bool clamped;
        // Replaces the default minimum and maximum. "float" has this without the clamp flag, so it
        // carries a range that is not marked for clamping.
        bool narrow;
    };
    // Neighbouring rows isolate one property: "intClamped" and "intClampedWide" differ only in
    // their range, "float" and "floatClamped" only in the clamp flag.
    const Row rows[] = {
        {"int", 4, false, false}, {"intClamped", 4, true, true}, {"intClampedWide", 4, true, false},
        {"float", 0, false, true}, {"floatClamped", 0, true, true},
    };
    // Counts up with the rows, giving "int" uid 1 and "floatClamped" uid 5; inserting a row shifts
    // the uids after it.
    uint32_t uid = 1;
    for (const Row& row : rows)
    {
        // Internal type 4 takes type 1 and starts at 1; the other rows take type 0 and start at
        // 0.5. Both starts lie inside the narrow ranges below, so no input begins out of range.
        SubstanceInput input = Input(row.name, row.internalType, row.internalType == 4 ? 1 : 0, uid++, {row.internalType == 4 ? 1.0f : 0.5f});
        if (row.clamped)
            input.flags |= kInputClamped;
        if (row.narrow)
        {
            // The ends are fractional on purpose for the integer case, since they make the order
            // of operations visible: 5 clamped and then rounded to nearest gives 4, but rounded
            // and then clamped gives 3.9.
            input.minimum = row.internalType == 4 ? 0.9f : 0.25f;
            input.maximum = row.internalType == 4 ? 3.9f : 0.75f;
        }
        data.m_Inputs.push_back(input);
    }
    // A material without outputs counts as broken and refuses every setter.
    ProceduralTexture* texture = level.Add<ProceduralTexture>();
    texture->SetName("Rounding_baseColor");
    // One operand is widened before the shift, as in the loop over uids above.
    texture->GetDescriptionForWriting().m_SubstanceTextureUID = (uint64_t(100) << 32) | 100u;
    texture->GetDescriptionForWriting().Format = 1;
    material->GetTexturesForWriting().push_back(PPtr<ProceduralTexture>(texture));
    return material;
}

// Differs from the other two in that its image inputs refer to textures stored in the same file,
// so those have to exist before the inputs are filled.
Object* AddProceduralInputsResource(FileUnderConstruction& level, const std::string& packagePath)
{
    std::vector<uint8_t> package;
    if (!ReadPackage(packagePath, package))
    {
        ErrorStringFormat("The data-folder builder cannot read the procedural package '%s'", packagePath.c_str());
        return nullptr;
    }
    static const uint8_t kWhite[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    // x in alpha, y in green: the bottom row points straight out, the top row along y.
    static const uint8_t kNormals[16] = {0, 128, 0, 128, 0, 128, 0, 128, 0, 255, 0, 128, 0, 255, 0, 128};
    // Both textures are made ahead of the archive and the material, so a failure returns before
    // there is a material whose inputs would lack an image.
    Texture2D* white = AddInputTexture(level, "InputsWhite", kWhite, 0);
    Texture2D* normals = AddInputTexture(level, "InputsNormals", kNormals, 3);
    if (white == nullptr || normals == nullptr)
        return nullptr;
    SubstanceArchive* archive = level.Add<SubstanceArchive>();
    archive->SetName("Inputs.tsbp");
    archive->GetPackageData()->GetPackageBytes().assign(package.data(), package.data() + package.size());
    ProceduralMaterial* material = level.Add<ProceduralMaterial>();
    material->SetName("Inputs");
    material->SetSubstancePackage(archive);
    ProceduralMaterialData& data = material->GetDataForWriting();
    data.m_PrototypeName = "Inputs";
    data.m_LoadingBehavior = kLoadingGenerate;
    data.m_Flags |= kMaterialReadable;
    const int32_t kTextureInputType = 5;
    // Exponents again: 2^1 by 2^1 asks for 2 x 2 outputs, the size of the input textures.
    data.m_Inputs.push_back(Input("$outputsize", 8, 3, 1, {1, 1}));
    // The value list is empty because the value is a texture, set on the next line through back().
    // Each assignment must directly follow its own push_back, or it would land on another input.
    data.m_Inputs.push_back(Input("grey16", 5, kTextureInputType, 21, {}));
    data.m_Inputs.back().value.texture = PPtr<Texture2D>(white);
    data.m_Inputs.push_back(Input("colour", 5, kTextureInputType, 22, {}));
    data.m_Inputs.back().value.texture = PPtr<Texture2D>(normals);
    const char* names[] = {"Inputs_grey", "Inputs_colour"};
    // Here the name index is uid - 300, under the same rule of consecutive uids.
    for (uint64_t uid : {300u, 301u})
    {
        ProceduralTexture* texture = level.Add<ProceduralTexture>();
        texture->SetName(names[uid - 300]);
        texture->GetDescriptionForWriting().m_SubstanceTextureUID = (uid << 32) | uid;
        texture->GetDescriptionForWriting().Format = 1;
        texture->GetDescriptionForWriting().AlphaSourceIsGrayscale = false;
        material->GetTexturesForWriting().push_back(PPtr<ProceduralTexture>(texture));
    }
    return material;
}
}
