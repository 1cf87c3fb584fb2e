/*
 * Hashes one shadow-caster draw setup into 32 bits by packing the pass address, the keyword words
 * and whatever each bound program variant's parameters write into one byte buffer, then running
 * XXH32 over it.
 */
#include <cstring>
#include <xxhash.h>
#include "Runtime/GfxDevice/Interface/GpuProgramParameters.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"

namespace
{
const uint32_t kShadowCasterHashSeed = 0x8F37154B;
}

uint32_t ComputeShadowCasterHash(ShaderPass* pass, const ShaderKeywordSet& keywords, const ShaderPropertySheet* material, const ShaderPassContext& context,
                                 Shader* shader)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    const ShaderPass* identity = pass;
    // The pass goes in by address, not by content, so a hash means something only within this run
    // and while the pass lives.
    buffer.resize_uninitialized(sizeof(identity) + sizeof(keywords.words));
    std::memcpy(buffer.data(), &identity, sizeof(identity));
    std::memcpy(buffer.data() + sizeof(identity), keywords.words, sizeof(keywords.words));
    // The mask must be complete before the second loop, because each FindVariant call is told
    // about all bound stages: slots 0 and 1 bound give 3.
    uint32_t stageMask = 0;
    for (int k = 0; k < kPassProgramSlotCount; ++k)
        if (pass->m_State.GetStageProgram(k) != nullptr)
            stageMask |= 1u << k;
    for (int k = 0; k < kPassProgramSlotCount; ++k)
    {
        ShaderProgram* program = pass->m_State.GetStageProgram(k);
        if (program == nullptr)
            continue;
        int32_t status = kShaderVariantFound;
        ShaderSubProgram* variant = program->FindVariant(shader, pass, keywords, stageMask, nullptr, status);
        if (variant != nullptr && variant->GetParameters() != nullptr)
            (void)variant->GetParameters()->PrepareValues(material, context.properties, buffer, 0, nullptr, nullptr);
    }
    return XXH32(buffer.data(), buffer.size(), kShadowCasterHashSeed);
}
