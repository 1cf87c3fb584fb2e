#pragma once
// The command ids and their properties, generated from GfxCommandList.inc.
#include <cstdint>

enum GfxCommandAfter : uint32_t
{
    kAfterNothing = 0,
    kAfterPublish = 1,         // the writer publishes right after the command
    kAfterWait = 2,            // the writer then waits for the worker's acknowledgement
    kAfterNotCacheable = 4,    // a display list holding it is played once only
};

enum GfxCommandRule : uint32_t
{
    kRuleS,      // queued while serializing
    kRuleT,      // queued while threaded
    kRuleTS,     // queued while either
    kRuleNONE,   // written by other code
};

enum GfxCommandForm : uint32_t
{
    kFormGENERIC,
    kFormCUSTOM,
    kFormDEFERRED,
};

enum GfxCommandId : uint32_t
{
#define GFX_COMMAND(id, Name, rule, form, after) kGfxCommand##Name = id,
#include "Runtime/GfxDevice/Threaded/GfxCommandList.inc"
#undef GFX_COMMAND
};

const uint32_t kFirstGfxCommand = 10001;
const uint32_t kLastGfxCommand = 10194;

template<uint32_t Id, uint32_t Rule, uint32_t Form, uint32_t After>
struct GfxCommandTag
{
    static constexpr uint32_t id = Id;
    static constexpr uint32_t rule = Rule;
    static constexpr uint32_t form = Form;
    static constexpr uint32_t after = After;
};

// Whether the worker knows a command for this id (listed and written by some writer).
bool IsGfxCommandHandled(uint32_t id);
const char* GetGfxCommandName(uint32_t id);
