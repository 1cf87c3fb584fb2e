#pragma once
// The generated half of the command table: for commands of form GENERIC the payload is the device
// operation's parameters, so the writer and the reader are both derived from its signature.
#include <tuple>
#include <type_traits>
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"

template<class... Params, class... Args>
void WriteGenericPayload(GfxCommandStream& stream, Args&&... args)
{
    (stream.WriteValue(static_cast<const std::decay_t<Params>&>(args)), ...);
}

// Reads the parameters in order (a braced list evaluates left to right) and calls the operation
// with references into the stream.
template<class R, class... Params>
void ExecuteGenericCommand(GfxDevice& device, GfxCommandStream& stream, R (GfxDevice::*operation)(Params...))
{
    std::tuple<const std::decay_t<Params>*...> slots{stream.ReadSlot<std::decay_t<Params>>()...};
    std::apply(
        [&](const auto*... slot) {
            if (((slot == nullptr) || ...))
                return;
            (device.*operation)(*slot...);
        },
        slots);
}
