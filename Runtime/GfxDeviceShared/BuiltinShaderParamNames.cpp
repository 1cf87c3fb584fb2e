/*
 * Translates between the text of a built-in shader parameter and its index, for vectors, matrices
 * and textures. Index to text is a plain array access into the canonical name tables. Text to
 * index goes through a SortedNames table per kind, which merges the canonical names with the extra
 * spellings, sorts them once and answers by binary search. The extras and the array-size functions
 * refer to canonical entries by literal index, so they depend on the order of the name tables.
 */
#include "Runtime/GfxDeviceShared/BuiltinShaderParamNames.h"
#include <algorithm>
#include <array>
#include <cstring>

namespace
{
// Answered for an index outside a table; no table contains this text, so searching for it fails.
const char* const kNoninit = "<noninit>";

// A name's position is its index, so inserting or moving one shifts those after it and breaks the
// literal indices in kVectorExtras and GetBuiltinVectorParamArraySize. The elements of an array
// must stay adjacent and in order: _ShadowOffsets0 to _ShadowOffsets3 hold 47 to 50.
const char* const kVectorNames[kBuiltinVectorParamCount] = {
    "tovan_LightColor0", "tovan_LightColor1", "tovan_LightColor2", "tovan_LightColor3",
    "tovan_LightColor4", "tovan_LightColor5", "tovan_LightColor6", "tovan_LightColor7",
    "tovan_LightPosition0", "tovan_LightPosition1", "tovan_LightPosition2", "tovan_LightPosition3",
    "tovan_LightPosition4", "tovan_LightPosition5", "tovan_LightPosition6", "tovan_LightPosition7",
    "tovan_SpotDirection0", "tovan_SpotDirection1", "tovan_SpotDirection2", "tovan_SpotDirection3",
    "tovan_SpotDirection4", "tovan_SpotDirection5", "tovan_SpotDirection6", "tovan_SpotDirection7",
    "tovan_LightAtten0", "tovan_LightAtten1", "tovan_LightAtten2", "tovan_LightAtten3",
    "tovan_LightAtten4", "tovan_LightAtten5", "tovan_LightAtten6", "tovan_LightAtten7",
    "tovan_VertexLightParams", "glstate_lightmodel_ambient", "_WorldSpaceLightPos0", "_LightColor0",
    "_WorldSpaceCameraPos", "tovan_WorldTransformParams", "_ProjectionParams", "_ScreenParams",
    "_ZBufferParams", "tovan_OrthoParams", "_LightPositionRange", "tovan_Ambient",
    "tovan_LightmapFade", "tovan_OcclusionMaskSelector", "tovan_ProbesOcclusion", "_ShadowOffsets0",
    "_ShadowOffsets1", "_ShadowOffsets2", "_ShadowOffsets3", "_LightShadowData",
    "tovan_LightShadowBias", "_LightSplitsNear", "_LightSplitsFar", "tovan_ShadowSplitSpheres0",
    "tovan_ShadowSplitSpheres1", "tovan_ShadowSplitSpheres2", "tovan_ShadowSplitSpheres3", "tovan_ShadowSplitSqRadii",
    "tovan_ShadowCascadeScales", "tovan_ShadowFadeCenterAndType", "tovan_ShadowColor", "tovan_LODFade",
    "tovan_LightmapST", "tovan_DynamicLightmapST", "tovan_SHAr", "tovan_SHAg",
    "tovan_SHAb", "tovan_SHBr", "tovan_SHBg", "tovan_SHBb",
    "tovan_SHC", "_Time", "_SinTime", "_CosTime",
    "_PiTime", "tovan_DeltaTime", "tovan_4LightPosX0", "tovan_4LightPosY0",
    "tovan_4LightPosZ0", "tovan_4LightAtten0", "tovan_FogStart", "tovan_FogEnd",
    "tovan_FogDensity", "tovan_FogColor", "tovan_FogParams", "tovan_CameraWorldClipPlanes0",
    "tovan_CameraWorldClipPlanes1", "tovan_CameraWorldClipPlanes2", "tovan_CameraWorldClipPlanes3", "tovan_CameraWorldClipPlanes4",
    "tovan_CameraWorldClipPlanes5", "tovan_AmbientSky", "tovan_AmbientEquator", "tovan_AmbientGround",
    "tovan_IndirectSpecColor", "tovan_SpecCube0_HDR", "tovan_SpecCube0_BoxMax", "tovan_SpecCube0_BoxMin",
    "tovan_SpecCube0_ProbePosition", "tovan_SpecCube1_HDR", "tovan_SpecCube1_BoxMax", "tovan_SpecCube1_BoxMin",
    "tovan_SpecCube1_ProbePosition", "tovan_BillboardNormal", "tovan_BillboardTangent", "tovan_BillboardCameraParams",
    "tovan_ProbeVolumeMin", "tovan_ProbeVolumeSizeInv", "tovan_ProbeVolumeParams", "tovan_StereoEyeIndex",
    "tovan_LightIndicesOffsetAndCount", "tovan_MotionVectorsParams",
};

// Position is the index here too; kMatrixExtras and GetBuiltinMatrixParamArraySize rely on
// tovan_WorldToShadow0 to tovan_WorldToShadow3 being 6 to 9.
const char* const kMatrixNames[kBuiltinMatrixParamCount] = {
    "glstate_matrix_projection", "tovan_MatrixV", "tovan_MatrixInvV", "tovan_MatrixVP",
    "tovan_WorldToCamera", "tovan_CameraToWorld", "tovan_WorldToShadow0", "tovan_WorldToShadow1",
    "tovan_WorldToShadow2", "tovan_WorldToShadow3", "tovan_LightmapMatrix", "tovan_Projector",
    "tovan_ProjectorDistance", "tovan_ProjectorClip", "tovan_GUIClipTextureMatrix", "tovan_WorldToLight",
    "tovan_CameraProjection", "tovan_CameraInvProjection", "tovan_ProbeVolumeWorldToObject", "tovan_MatrixPreviousM",
    "tovan_MatrixPreviousVP", "tovan_MatrixNonJitteredVP",
};

// Both spellings of gray are entries of their own, not aliases: "gray" is 3 and "grey" is 4,
// "grayscaleRamp" is 5 and "greyscaleRamp" is 6. Each therefore selects a different index.
const char* const kTextureNames[kBuiltinTextureParamCount] = {
    "white", "black", "red", "gray", "grey", "grayscaleRamp", "greyscaleRamp", "bump",
    "blackCube", "lightmap", "tovan_Lightmap", "tovan_LightmapInd", "tovan_ShadowMask",
    "tovan_DynamicLightmap", "tovan_DynamicDirectionality", "tovan_DynamicNormal", "_DitherMaskLOD",
    "_DitherMaskLOD2D", "tovan_RandomRotation16", "tovan_NHxRoughness", "tovan_SpecCube0",
    "tovan_SpecCube1", "tovan_ProbeVolumeSH",
};

// One searchable spelling. The text is not copied, so it must outlive the lookup table; the string
// literals used here do.
struct NameIndex
{
    const char* text;
    int index;
};

// Old names that shaders still use, and the base names of arrays (which name element 0).
const NameIndex kVectorExtras[] = {
    {"glstate_light0_diffuse", 0}, {"glstate_light1_diffuse", 1}, {"glstate_light2_diffuse", 2}, {"glstate_light3_diffuse", 3},
    {"glstate_light0_position", 8}, {"glstate_light1_position", 9}, {"glstate_light2_position", 10}, {"glstate_light3_position", 11},
    {"glstate_light0_attenuation", 24}, {"glstate_light1_attenuation", 25}, {"glstate_light2_attenuation", 26}, {"glstate_light3_attenuation", 27},
    {"glstate_light0_spotDirection", 16}, {"glstate_light1_spotDirection", 17}, {"glstate_light2_spotDirection", 18}, {"glstate_light3_spotDirection", 19},
    {"tovan_LightColor", 0}, {"tovan_LightPosition", 8}, {"tovan_SpotDirection", 16}, {"tovan_LightAtten", 24},
    {"_ShadowOffsets", 47}, {"tovan_ShadowSplitSpheres", 55}, {"tovan_CameraWorldClipPlanes", 87},
};

// Several spellings may share an index. Five of these lead to 6, yet GetBuiltinMatrixParamName(6)
// answers only the canonical tovan_WorldToShadow0, so a search followed by a name query may return
// a different text.
const NameIndex kMatrixExtras[] = {
    {"_World2Shadow", 6}, {"_World2Shadow0", 6}, {"_World2Shadow1", 7}, {"_World2Shadow2", 8}, {"_World2Shadow3", 9},
    {"tovan_World2Shadow", 6}, {"tovan_World2Shadow0", 6}, {"tovan_World2Shadow1", 7}, {"tovan_World2Shadow2", 8},
    {"tovan_World2Shadow3", 9}, {"_WorldToCamera", 4}, {"_CameraToWorld", 5}, {"_GUIClipTextureMatrix", 14},
    {"_LightMatrix0", 15}, {"_Projector", 11}, {"_ProjectorDistance", 12}, {"_ProjectorClip", 13},
    {"tovan_WorldToShadow", 6},
};

// Taken from the arrays, so that a new alias also enlarges the lookup type that has to hold it.
const int kVectorExtraCount = int(sizeof(kVectorExtras) / sizeof(kVectorExtras[0]));
const int kMatrixExtraCount = int(sizeof(kMatrixExtras) / sizeof(kMatrixExtras[0]));

// N must equal nameCount + extraCount exactly: a smaller N would be written past its end, and a
// larger one would leave entries with unset text for the sort to compare.
template<int N>
struct SortedNames
{
    std::array<NameIndex, N> entries;

    // Canonical names get their own position as index, while extras bring theirs along.
    SortedNames(const char* const* names, int nameCount, const NameIndex* extras, int extraCount)
    {
        int n = 0;
        for (int i = 0; i < nameCount; ++i)
            entries[n++] = NameIndex{names[i], i};
        for (int i = 0; i < extraCount; ++i)
            entries[n++] = extras[i];
        // This must be the same strcmp order that Find searches with. Each text should occur once,
        // since std::sort does not keep equal entries in their original order and Find answers
        // just the first.
        std::sort(entries.begin(), entries.end(), [](const NameIndex& a, const NameIndex& b) { return strcmp(a.text, b.text) < 0; });
    }

    bool Find(const char* text, int& index) const
    {
        // Finds the first entry not less than the text, which need not be a match:
        // "tovan_LightColo" lands on "tovan_LightColor" and is rejected by the comparison below.
        // The end check comes first because a text sorting after every entry leaves nothing to
        // compare.
        auto it = std::lower_bound(entries.begin(), entries.end(), text,
                                   [](const NameIndex& e, const char* t) { return strcmp(e.text, t) < 0; });
        // A miss leaves index untouched, so callers must look at the result before using it.
        if (it == entries.end() || strcmp(it->text, text) != 0)
            return false;
        index = it->index;
        return true;
    }
};

// The sizes are fixed at compile time: 114 + 23 = 137 vector entries, 22 + 18 = 40 matrix entries
// and 23 texture entries.
typedef SortedNames<kBuiltinVectorParamCount + kVectorExtraCount> VectorLookup;
typedef SortedNames<kBuiltinMatrixParamCount + kMatrixExtraCount> MatrixLookup;
typedef SortedNames<kBuiltinTextureParamCount> TextureLookup;

// Function-local statics: built once, thread-safely, by whichever thread asks first.
const VectorLookup& Vectors()
{
    static const VectorLookup s(kVectorNames, kBuiltinVectorParamCount, kVectorExtras, kVectorExtraCount);
    return s;
}
const MatrixLookup& Matrices()
{
    static const MatrixLookup s(kMatrixNames, kBuiltinMatrixParamCount, kMatrixExtras, kMatrixExtraCount);
    return s;
}
const TextureLookup& Textures()
{
    // Textures have no extra spellings; the zero count keeps the constructor from reading the null
    // pointer.
    static const TextureLookup s(kTextureNames, kBuiltinTextureParamCount, nullptr, 0);
    return s;
}
}

// Calling each accessor constructs its static now, so a later search does not have to pay for the
// sorting.
void BuiltinShaderParamNames::Initialize()
{
    Vectors();
    Matrices();
    Textures();
}

void BuiltinShaderParamNames::Cleanup()
{
}

// The text goes straight to strcmp, so it must be a non-null, terminated string in all three
// searches.
bool FindBuiltinVectorParam(const char* text, int& index) { return Vectors().Find(text, index); }
bool FindBuiltinMatrixParam(const char* text, int& index) { return Matrices().Find(text, index); }
bool FindBuiltinTextureParam(const char* text, int& index) { return Textures().Find(text, index); }

// The index is signed, so both ends are checked before the array is read.
const char* GetBuiltinVectorParamName(int i) { return i >= 0 && i < kBuiltinVectorParamCount ? kVectorNames[i] : kNoninit; }
const char* GetBuiltinMatrixParamName(int i) { return i >= 0 && i < kBuiltinMatrixParamCount ? kMatrixNames[i] : kNoninit; }
const char* GetBuiltinTextureParamName(int i) { return i >= 0 && i < kBuiltinTextureParamCount ? kTextureNames[i] : kNoninit; }

// Only an array's first index answers its length: 8 gives 8, but 9, the second element, gives 1.
// The cases must follow kVectorNames, where the six clip planes fill 87 to 92.
int GetBuiltinVectorParamArraySize(int i)
{
    switch (i)
    {
        case 0: case 8: case 16: case 24: return 8;
        case 47: case 55: return 4;
        case 87: return 6;
        default: return 1;
    }
}

int GetBuiltinMatrixParamArraySize(int i)
{
    // The four shadow matrices fill 6 to 9.
    return i == 6 ? 4 : 1;
}
