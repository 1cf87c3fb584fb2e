#pragma once
// The generated half of the client's operations: which command an operation writes (if any),
// and the one dispatch every operation of form GENERIC goes through. Included by the client's
// own source files only.
#include <type_traits>
#include <utility>
#include "Runtime/GfxDevice/Threaded/GfxCommandCodec.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

struct NoCommand
{
    static constexpr uint32_t form = kFormDEFERRED;
};

// Which command, if any, an operation of the device interface writes: every operation finds the
// catch-all overload, and those with a command find the better match as well.
namespace GfxCommandLookup
{
#define GFX_API(kind, ret, name, params, args, answer) inline NoCommand name(...) { return NoCommand(); }
#include "Runtime/GfxDevice/Interface/GfxDeviceApi.inc"
#undef GFX_API
#define GFX_COMMAND(id, Name, rule, form, after) \
    inline GfxCommandTag<id, kRule##rule, kForm##form, after> Name(int) { return GfxCommandTag<id, kRule##rule, kForm##form, after>(); }
#include "Runtime/GfxDevice/Threaded/GfxCommandList.inc"
#undef GFX_COMMAND
}

// Operations the client always hands to the real device on the calling thread: the device answers
// them from the capabilities and process-wide settings, so taking the device over from the worker
// (a full wait for it) would buy nothing. The projection conversion is the same call the client's
// own SetProjectionMatrix makes on the real device while it records.
struct DirectCall
{
    static constexpr uint32_t form = kFormDEFERRED;
};

namespace GfxCommandLookup
{
inline DirectCall GetRenderJobCount(int) { return DirectCall(); }
inline DirectCall GetMinRenderJobSize(int) { return DirectCall(); }
inline DirectCall IsRenderTextureSizeSupported(int) { return DirectCall(); }
inline DirectCall GetDefaultRTFormat(int) { return DirectCall(); }
inline DirectCall GetDefaultHDRRTFormat(int) { return DirectCall(); }
inline DirectCall IsVRDeviceReady(int) { return DirectCall(); }
inline DirectCall CalculateDeviceProjectionMatrix(int) { return DirectCall(); }
}

template<class R, class... Params, class... Args>
R GfxDeviceClientBase::Forward(R (GfxDevice::*operation)(Params...), Args&&... args)
{
    if (!m_Serializing)
        return (m_Real->*operation)(RealArgument<Params>(std::forward<Args>(args))...);
    // No command carries this operation yet: take the real device over for the call.
    AcquireThreadOwnership();
    if constexpr (std::is_void_v<R>)
    {
        (m_Real->*operation)(RealArgument<Params>(std::forward<Args>(args))...);
        ReleaseThreadOwnership();
    }
    else
    {
        R result = (m_Real->*operation)(RealArgument<Params>(std::forward<Args>(args))...);
        ReleaseThreadOwnership();
        return result;
    }
}

template<class Tag, class R, class... Params, class... Args>
R DispatchClientOperation(GfxDeviceClientBase& client, R (GfxDevice::*operation)(Params...), Args&&... args)
{
    if constexpr (Tag::form == kFormGENERIC && std::is_void_v<R>)
    {
        if (client.ShouldQueue(Tag::rule))
        {
            client.BeginCommand(Tag::id);
            WriteGenericPayload<Params...>(*client.GetCurrentStream(), std::forward<Args>(args)...);
            client.EndCommand(Tag::after);
            return;
        }
        return (client.GetRealDevice()->*operation)(RealArgument<Params>(std::forward<Args>(args))...);
    }
    else if constexpr (std::is_same_v<Tag, DirectCall>)
        return (client.GetRealDevice()->*operation)(RealArgument<Params>(std::forward<Args>(args))...);
    else
        return client.Forward(operation, std::forward<Args>(args)...);
}

#define GFX_CLIENT_DISPATCH(Name, ...) \
    DispatchClientOperation<decltype(GfxCommandLookup::Name(0))>(*this, &GfxDevice::Name __VA_OPT__(, ) __VA_ARGS__)
