#include "Runtime/ShaderRuntime/ParsedShaderBuilder.h"
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GpuProgramParameters.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/ShaderRuntime/ShaderProgram.h"
#include "Runtime/ShaderRuntime/ShaderProgramCreation.h"

namespace
{
// The longest shader name a pass borrowed by name may give; a longer one finds nothing.
const size_t kMaxUsePassShaderName = 255;

bool SameBytes(const core::string& a, const core::string& b)
{
    return a.size() == b.size() && std::memcmp(a.c_str(), b.c_str(), a.size()) == 0;
}

bool HasLightModeValue(const SerializedTagMap& tags, int32_t valueId)
{
    auto it = tags.tags.find(g_ShaderTagIDs[kShaderTagLightMode]);
    return it != tags.tags.end() && it->second == valueId;
}

bool IsConstantOne(const SerializedShaderFloatValue& value)
{
    return value.name.index == -1 && value.val == 1.0f;
}

// A constant keeps its number; a value bound to a property starts at 0 and keeps the property.
SerializedShaderFloatValue StateValue(const SerializedShaderFloatValue& stored)
{
    SerializedShaderFloatValue value;
    value.name = stored.name;
    value.val = stored.name.index == -1 ? stored.val : 0.0f;
    return value;
}

void CopyBlendTarget(ShaderPassBlendTarget& target, const SerializedShaderRTBlendState& stored)
{
    target.srcBlend = StateValue(stored.srcBlend);
    target.destBlend = StateValue(stored.destBlend);
    target.srcBlendAlpha = StateValue(stored.srcBlendAlpha);
    target.destBlendAlpha = StateValue(stored.destBlendAlpha);
    target.blendOp = StateValue(stored.blendOp);
    target.blendOpAlpha = StateValue(stored.blendOpAlpha);
    target.colMask = StateValue(stored.colMask);
}

// Files keep pass, fail, zFail, comp; the runtime state keeps the comparison first.
void CopyStencilOp(ShaderPassStencilOp& op, const SerializedStencilOp& stored)
{
    op.comp = StateValue(stored.comp);
    op.pass = StateValue(stored.pass);
    op.fail = StateValue(stored.fail);
    op.zFail = StateValue(stored.zFail);
}

ShaderPropertySheet* BuildDefaultProperties(const SerializedProperties& properties)
{
    ShaderPropertySheet* sheet = TOVAN_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    for (const SerializedProperty& property : properties.m_Props)
    {
        FastPropertyName name;
        name.Init(property.m_Name.c_str());
        const uint32_t gammaFlag = (property.m_Flags & kSerializedPropertyGamma) != 0 ? kShaderPropFlagGamma : kShaderPropFlagNone;
        const Vector4f vector(property.m_DefValue[0], property.m_DefValue[1], property.m_DefValue[2], property.m_DefValue[3]);
        switch (property.m_Type)
        {
            case kSerializedPropertyColor:
                sheet->SetVector(name, &vector, kShaderPropFlagGamma);
                break;
            case kSerializedPropertyVector:
                sheet->SetVector(name, &vector, gammaFlag);
                break;
            case kSerializedPropertyFloat:
            case kSerializedPropertyRange:
                sheet->SetFloat(name, property.m_DefValue[0], gammaFlag);
                break;
            case kSerializedPropertyTexture:
            {
                TexturePropertyNames names;
                names.name = name;
                (void)sheet->AddTexturePropertyFromDefault(names, &property.m_DefTexture);
                break;
            }
            default:
                break;   // a type this player does not know puts no default
        }
    }
    return sheet;
}

// Appends the passes a "shader name/pass name" reference borrows from the first sub-shader of
// that shader (split at the last "/": shader names hold slashes). False when it borrows none.
bool BorrowPassesByName(const core::string& useName, SubShader& subShader, dynamic_array<PPtr<Shader>>& dependencies, bool isBaked)
{
    const size_t slash = useName.rfind('/');
    if (slash == core::string::npos || slash == 0 || slash > kMaxUsePassShaderName)
        return false;
    const core::string shaderName(useName.c_str(), slash);
    const core::string passName(useName.c_str() + slash + 1, useName.size() - slash - 1);
    Shader* source = FindReferencedShader(shaderName, dependencies, isBaked);
    ParsedShader* parsed = source != nullptr ? source->GetParsedForm() : nullptr;
    // A shader still without a runtime form (or without sub-shaders) has nothing to lend.
    if (parsed == nullptr || parsed->GetSubShaderCount() == 0)
        return false;
    dynamic_array<ShaderPass*> borrowed(kMemTempAlloc);
    parsed->GetSubShader(0).CollectPassesByName(passName, &borrowed);
    for (ShaderPass* pass : borrowed)
        subShader.AppendPass(pass);
    return !borrowed.empty();
}

void CopyNamesAndDependencies(ParsedShader& parsed, const SerializedShader& serialized)
{
    // A shader never falls back to itself.
    if (!serialized.m_FallbackName.empty() && !SameBytes(serialized.m_FallbackName, serialized.m_Name))
        parsed.m_FallbackName = serialized.m_FallbackName;
    parsed.m_Name = serialized.m_Name;
    parsed.m_CustomEditorName = serialized.m_CustomEditorName;
    parsed.m_Dependencies.reserve(serialized.m_Dependencies.size());
    for (const SerializedShaderDependency& dependency : serialized.m_Dependencies)
    {
        ShaderDependencyEntry& entry = parsed.m_Dependencies.emplace_back();
        entry.name = dependency.from;
        entry.shaderName = dependency.to;
    }
}
}

void BuildPassState(ShaderPassState& state, const SerializedShaderState& serialized, UsedPropertyNames* nameSet)
{
    state.culling = StateValue(serialized.culling);
    state.offsetUnits = StateValue(serialized.offsetUnits);
    state.offsetFactor = StateValue(serialized.offsetFactor);
    state.zClip = StateValue(serialized.zClip);
    // Shadow casters bias their depth themselves: the generic constant offset 1, 1 is dropped.
    if (IsConstantOne(serialized.offsetUnits) && IsConstantOne(serialized.offsetFactor) &&
        HasLightModeValue(serialized.m_Tags, g_ShaderTagIDs[kShaderTagShadowCaster]))
    {
        state.offsetUnits.val = 0.0f;
        state.offsetFactor.val = 0.0f;
    }

    state.rtSeparateBlend = serialized.rtSeparateBlend;
    const int targets = serialized.rtSeparateBlend ? kSerializedShaderRenderTargets : 1;
    for (int i = 0; i < targets; ++i)
        CopyBlendTarget(state.rtBlend[i], serialized.rtBlend[i]);

    state.alphaToMask = StateValue(serialized.alphaToMask);
    state.zWrite = StateValue(serialized.zWrite);
    state.zTest = StateValue(serialized.zTest);
    state.stencilRef = StateValue(serialized.stencilRef);
    const int32_t referenceName = serialized.stencilRef.name.index;
    if (nameSet != nullptr && referenceName != -1 && (referenceName & FastPropertyName::kBuiltinMask) == 0)
        nameSet->Insert(referenceName);

    state.stencilReadMask = StateValue(serialized.stencilReadMask);
    state.stencilWriteMask = StateValue(serialized.stencilWriteMask);
    CopyStencilOp(state.stencilOp, serialized.stencilOp);
    CopyStencilOp(state.stencilOpFront, serialized.stencilOpFront);
    CopyStencilOp(state.stencilOpBack, serialized.stencilOpBack);
    state.gpuProgramID = serialized.gpuProgramID;

    // The device objects of the constant values, made once, with the global values of the moment.
    ShaderPassContext* context = GetDefaultPassContextPtr();
    (void)state.AddStateObjects(0, nullptr, context != nullptr ? context->properties : nullptr);
}

ShaderPass* BuildGrabPass(const SerializedPass& serialized)
{
    ShaderPass* pass = TOVAN_NEW(ShaderPass, kMemShader)(kShaderPassGrab);
    pass->m_Name = serialized.m_Name;
    pass->m_Tags = serialized.m_Tags;
    if (!serialized.m_TextureName.empty())
    {
        FastPropertyName textureName;
        textureName.Init(serialized.m_TextureName.c_str());
        pass->m_GrabTextureName = textureName.index;
    }
    return pass;
}

// A stage whose stored variants equal those of an earlier stage shares that stage's program. A
// GLSL pass stores its one program (which carries every stage) in both the vertex and the fragment
// slot; built twice, each variant would be compiled and linked twice. Program creation is told no
// stage, so equal records give equal programs and sharing changes nothing a draw sees.
ShaderProgram* FindBuiltTwin(const SerializedPass& serialized, ShaderProgram* const (&built)[kShaderProgramKindCount], int32_t kind)
{
    for (int32_t earlier = 0; earlier < kind; ++earlier)
        if (built[earlier] != nullptr && serialized.m_Programs[earlier] == serialized.m_Programs[kind])
            return built[earlier];
    return nullptr;
}

ShaderPass* BuildNormalPass(const SerializedPass& serialized, Shader* shader)
{
    const SerializedShaderState& stored = serialized.m_State;
    if (!GetGraphicsCaps().supportsDeferredShadingPath && HasLightModeValue(stored.m_Tags, g_PassTypeTagIDs[kPassTypeDeferred]))
        return nullptr;

    ShaderPass* pass = TOVAN_NEW(ShaderPass, kMemShader)(kShaderPassNormal);
    BuildPassState(pass->m_State, stored, &pass->m_ProgramIdSet);
    pass->m_Tags = stored.m_Tags;
    const int32_t lightModeTag = g_ShaderTagIDs[kShaderTagLightMode];
    if (stored.lighting && pass->m_Tags.tags.find(lightModeTag) == pass->m_Tags.tags.end())
        pass->m_Tags.tags[lightModeTag] = g_ShaderTagIDs[kShaderTagVertex];
    pass->m_HasInstancingVariant = serialized.m_HasInstancingVariant;
    pass->m_Name = stored.m_Name;

    ShaderProgram* built[kShaderProgramKindCount] = {};
    for (int32_t kind = 0; kind < kShaderProgramKindCount; ++kind)
    {
        if ((serialized.m_ProgramMask & (1u << kind)) == 0)
            continue;
        ShaderProgram* program = FindBuiltTwin(serialized, built, kind);
        if (program != nullptr)
            program->Retain();
        else
            program = CreateShaderProgram(serialized.m_Programs[kind], kind, stored.gpuProgramID, &pass->m_ProgramIdSet, shader);
        built[kind] = program;
        pass->m_State.SetStageProgram(kind, program, shader);
    }
    for (ShaderProgram* program : built)
        if (program != nullptr)
            program->Release();
    // Keyword combinations whose device program failed in one stage leave the other stages too.
    pass->m_State.RemoveUnsupportedVariants(shader);
    pass->m_HasShadowVariants = pass->m_State.HasShadowVariants();
    return pass;
}

SubShader* BuildSubShader(const SerializedSubShader& serialized, dynamic_array<PPtr<Shader>>& dependencies, bool isBaked, Shader* shader)
{
    SubShader* subShader = TOVAN_NEW(SubShader, kMemShader)();
    for (const SerializedPass& stored : serialized.m_Passes)
    {
        switch (stored.m_Type)
        {
            case kSerializedPassNormal:
                if (ShaderPass* pass = BuildNormalPass(stored, shader))
                    subShader->AppendPass(pass);
                break;
            case kSerializedPassUse:
                if (!BorrowPassesByName(stored.m_UseName, *subShader, dependencies, isBaked))
                {
                    TOVAN_DELETE(subShader, kMemShader);
                    return nullptr;
                }
                break;
            case kSerializedPassGrab:
                subShader->AppendPass(BuildGrabPass(stored));
                break;
            default:
                break;   // a pass type this player does not know adds nothing
        }
    }
    subShader->m_Tags = serialized.m_Tags;
    subShader->m_LOD = serialized.m_LOD;
    return subShader;
}

ParsedShader* BuildParsedShader(SerializedShader& serialized, dynamic_array<PPtr<Shader>>& dependencies, bool isBaked, Shader* shader)
{
    // Names are then looked up in the shader name table rather than in a stale reference list.
    if (!isBaked)
        dependencies.clear();
    ParsedShader* parsed = TOVAN_NEW(ParsedShader, kMemShader)();
    CopyNamesAndDependencies(*parsed, serialized);
    parsed->m_DefaultProperties = BuildDefaultProperties(serialized.m_PropInfo);
    for (const SerializedSubShader& stored : serialized.m_SubShaders)
        if (SubShader* subShader = BuildSubShader(stored, dependencies, isBaked, shader))
            parsed->AppendSubShader(subShader);
    parsed->ResolveFallback(serialized.m_Name, dependencies, isBaked);
    // Cloned fallback sub-shaders are checked too: their passes are shared, a removal only
    // releases this shader's reference.
    parsed->RemoveUnsupportedSubShaders();
    parsed->ResolveDependencies(serialized.m_Name, dependencies, isBaked);
    return parsed;
}

ParsedShader* CreateParsedShader(SerializedShader& serialized, dynamic_array<PPtr<Shader>>& dependencies, bool isBaked, Shader* shader)
{
    ParsedShader* parsed = BuildParsedShader(serialized, dependencies, isBaked, shader);
    if (parsed != nullptr && parsed->GetSubShaderCount() == 0)
    {
        if (!serialized.m_DisableNoSubshadersMessage)
        {
            PrintConsole("ERROR: Shader ");
            PrintConsole("Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)");
        }
        TOVAN_DELETE(parsed, kMemShader);
        return nullptr;
    }
    return parsed;
}
