/*
 * Gathers the parameter values of a pass into one byte buffer through a single installable writer.
 * Collection runs in three passes over the stages: clear the outputs, append each stage's bytes
 * while noting its start offset, then turn the offsets into addresses.
 */
#include "Runtime/GfxDeviceShared/PassProgramValues.h"
#include "Runtime/Core/Hooks/HookTables.h"

namespace
{
struct PassProgramValuesHooks
{
    WriteProgramValuesFunction writeProgramValues;
};
PassProgramValuesHooks s_PassProgramValuesHooks = {};
const HookSlotName kPassProgramValuesHooksSlots[] = {
    HOOK_SLOT(PassProgramValuesHooks, writeProgramValues)
};
RegisterHookTable s_PassProgramValuesHooksRegistration("PassProgramValuesHooks", s_PassProgramValuesHooks, kPassProgramValuesHooksSlots);
}

void SetWriteProgramValuesHook(WriteProgramValuesFunction write)
{
    InstallOrClearHook(s_PassProgramValuesHooks.writeProgramValues, write);
}

bool CollectPassProgramValues(dynamic_array<uint8_t>& buffer, PassProgramValues& out, const PassStageEntry* const stages[kShaderStageCount],
                              const void* propertySource, void* context)
{
    bool written = true;
    size_t offsets[kShaderStageCount] = {};
    for (int stage = 0; stage < kShaderStageCount; ++stage)
    {
        out.programs[stage] = nullptr;
        out.parameters[stage] = nullptr;
        out.values[stage] = nullptr;
    }
    for (int stage = 0; stage < kShaderStageCount; ++stage)
    {
        const PassStageEntry* entry = stages[stage];
        if (entry == nullptr)
            continue;
        // The buffer may already hold bytes, which are kept: with 10 in it and a first stage that
        // writes 3, the offsets are 10 and 13.
        offsets[stage] = buffer.size();
        // A missing hook or parameter set writes nothing and is no failure. After a failed write
        // the remaining stages still run.
        if (s_PassProgramValuesHooks.writeProgramValues != nullptr && entry->parameters != nullptr &&
            !s_PassProgramValuesHooks.writeProgramValues(*entry->parameters, propertySource, context, buffer))
            written = false;
        out.programs[stage] = entry->program;
        out.parameters[stage] = entry->parameters;
    }
    for (int stage = 0; stage < kShaderStageCount; ++stage)
        if (stages[stage] != nullptr)
            out.values[stage] = buffer.data() + offsets[stage];
    return written;
}
