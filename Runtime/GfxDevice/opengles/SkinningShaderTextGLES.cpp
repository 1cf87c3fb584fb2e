/*
 * Builds GLSL source by appending strings in the order the shader needs them: version, constants,
 * inputs, outputs, bone storage with its GET_MATRIX macro, then main. The vertex generator first
 * reduces the bones per vertex to 1, 2 or 4 and hands that value to the blending helper, so the
 * declared inputs and the code reading them agree. Several pieces end in mid-statement and are
 * finished by the next append, so their order is fixed.
 */
#include "Runtime/GfxDevice/opengles/SkinningShaderTextGLES.h"
#include "Runtime/Core/Text/Format.h"

namespace
{
void AppendLocation(core::string& text, int32_t& location, const char* declaration)
{
    text += FormatString("layout(location=%d) in %s;\n", location++, declaration);
}

// Leaves the macro's mat4( open: the caller appends the fourth vector, the closing parenthesis and
// the newline, so a new storage kind must end the same way. GLSL fills a mat4 by columns, so the
// bone's three rows become columns here.
void AppendBoneAccess(core::string& text, int32_t storageKind)
{
    switch (storageKind)
    {
        case kBoneStorageUniformBlock:
            text += "uniform MtxBlock { vec4 bones[max_bone_count*3]; } Matrices;\n";
            text += "#define GET_MATRIX(idx) ";
            text += "mat4( Matrices.bones[int(idx)*3 + 0], Matrices.bones[int(idx)*3 + 1], Matrices.bones[int(idx)*3 + 2]";
            break;
        case kBoneStorageTexture:
            text += "uniform sampler2D bones;\n";
            text += "#define GET_MATRIX(idx) ";
            text += "mat4(";
            // The three reads hit the texel centres of a row three texels wide, one row per bone.
            // With 8 bones, bone 2 reads at 2/8 + 1/16 = 0.3125, the centre of its row.
            text += "textureLod(bones, vec2(0.166, (float(idx) * max_bone_count_inv) + half_texel), 0.0), ";
            text += "textureLod(bones, vec2(0.5, (float(idx) * max_bone_count_inv) + half_texel), 0.0), ";
            text += "textureLod(bones, vec2(0.833, (float(idx) * max_bone_count_inv) + half_texel), 0.0) ";
            break;
        default:
            text += "uniform vec4 bones[max_bone_count*3];\n";
            text += "#define GET_MATRIX(idx) ";
            text += "mat4( bones[int(idx)*3 + 0], bones[int(idx)*3 + 1], bones[int(idx)*3 + 2]";
            break;
    }
}

void AppendBlending(core::string& text, int32_t bones)
{
    if (bones == 1)
    {
        text += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices);\n";
        return;
    }
    text += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices.x) * in_boneWeights[0];\n";
    text += "\tif(in_boneWeights[1] > 0.0)\n";
    text += "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.y) * in_boneWeights[1] ;\n ";
    // With two bones the inputs are two-component vectors, so the z and w terms below would not
    // compile.
    if (bones != 4)
        return;
    text += "\tif(in_boneWeights[2] > 0.0)\n";
    text += "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.z) * in_boneWeights[2] ;\n ";
    text += "\tif(in_boneWeights[3] > 0.0)\n";
    text += "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.w) * in_boneWeights[3] ;\n ";
}
}

int32_t NormalizeBonesPerVertexGLES(int32_t bonesPerVertex)
{
    return bonesPerVertex == 2 || bonesPerVertex == 4 ? bonesPerVertex : 1;
}

uint64_t SkinningVariantKeyGLES(uint32_t channelMask, int32_t bonesPerVertex, int32_t storageKind, uint32_t boneCount)
{
    const uint64_t channels = channelMask & (kSkinningChannelNormal | kSkinningChannelTangent);
    // Bones per vertex need three bits (16 to 18) and the storage kind two (19 and 20). Normals, 4
    // bones, texture storage and 32 bones give 2 + (4 << 16) + (2 << 19) + (32 << 25).
    return channels | (uint64_t(NormalizeBonesPerVertexGLES(bonesPerVertex)) << 16) | (uint64_t(uint32_t(storageKind) & 3u) << 19) |
           (uint64_t(boneCount) << 25);
}

core::string GenerateSkinningVertexShader(uint32_t channelMask, int32_t bonesPerVertex, uint32_t boneCount, int32_t storageKind, bool isES)
{
    const int32_t bones = NormalizeBonesPerVertexGLES(bonesPerVertex);
    const bool normal = (channelMask & kSkinningChannelNormal) != 0;
    const bool tangent = (channelMask & kSkinningChannelTangent) != 0;
    const char* precision = isES ? " highp " : " ";
    core::string text("#version ");
    text += isES ? "300 es\n" : "150\n";
    text += "\n";
    if (!isES)
        text += "#extension GL_ARB_explicit_attrib_location : enable\n";
    text += FormatString("const int max_bone_count = %u;\nconst", boneCount);
    text += precision;
    text += "float max_bone_count_inv = 1.0 / float(max_bone_count); \nconst";
    text += precision;
    text += "float half_texel = 0.5 * max_bone_count_inv; \nlayout(location=0) in vec3 in_vertex;\n";
    // Locations are handed out in declaration order, so they shift with the variant. Normal,
    // tangent and four bones give normal 1, indices 2, weights 3, tangent 4; without the normal
    // each moves down by one.
    int32_t location = 1;
    if (normal)
        AppendLocation(text, location, "vec3 in_normal");
    AppendLocation(text, location, bones == 2 ? "ivec2 in_boneIndices" : bones == 4 ? "ivec4 in_boneIndices" : "int in_boneIndices");
    if (bones != 1)
        AppendLocation(text, location, bones == 2 ? "vec2 in_boneWeights" : "vec4 in_boneWeights");
    if (tangent)
        AppendLocation(text, location, "vec4 in_tangent");
    text += "out vec3 out_pos;\n";
    if (normal)
        text += "out vec3 out_normal;\n";
    if (tangent)
        text += "out vec4 out_tangent;\n";
    text += "\n";
    AppendBoneAccess(text, storageKind);
    text += ", vec4(0.0, 0.0, 0.0, 1.0))\n\nvoid main(void)\n{\n\tvec4 inpos = vec4(in_vertex.xyz, 1.0);\n";
    AppendBlending(text, bones);
    // The vector stands on the left because the matrix holds rows as columns: a row (1, 0, 0, 4)
    // gives x + 4.
    text += "\tout_pos = (inpos * localToWorldMatrix).xyz;\n\tgl_Position = vec4(out_pos.xyz, 1.0);\n";
    // A w of 0 keeps the bone's translation out of directions.
    if (normal)
        text += "\tout_normal = ( vec4(in_normal.xyz, 0.0) * localToWorldMatrix).xyz;\n";
    if (tangent)
        text += "\tout_tangent = vec4( ( vec4(in_tangent.xyz, 0.0) * localToWorldMatrix).xyz, in_tangent.w);\n";
    text += "}\n";
    return text;
}

core::string GenerateSkinningFragmentShader(bool isES)
{
    core::string text("#version ");
    text += isES ? "300 es" : "150";
    text += "\n\n";
    // GLSL ES gives fragment shaders no default float precision, so outcol would not compile
    // without this.
    if (isES)
        text += "precision lowp float;\n";
    text += "out vec4 outcol;\nvoid main(void) { outcol = vec4(1.0, 1.0, 1.0, 1.0); }\n";
    return text;
}
