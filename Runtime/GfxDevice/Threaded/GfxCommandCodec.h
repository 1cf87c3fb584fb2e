#pragma once
// The generated half of the command table: for commands of form GENERIC the payload is the device
// operation's parameters, so the writer and the reader are both derived from its signature.
// Values and records are copied into their slots; text (debug names) travels as a uint32 length
// that counts the terminating zero (0 for no text), then the characters.
#include <cstring>
#include <tuple>
#include <type_traits>
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
#include "Runtime/GfxDevice/Threaded/ClientRecords.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"

template<class T>
struct GenericField
{
    typedef const T* Holder;
    static void Write(GfxCommandStream& stream, const T& value) { stream.WriteValue(value); }
    static Holder Read(GfxCommandStream& stream) { return stream.ReadSlot<T>(); }
    static bool IsValid(Holder holder) { return holder != nullptr; }
    static const T& Argument(Holder holder) { return *holder; }
};

template<>
struct GenericField<const char*>
{
    typedef const char* Holder;
    static void Write(GfxCommandStream& stream, const char* text)
    {
        const uint32_t length = text != nullptr ? static_cast<uint32_t>(strlen(text) + 1) : 0;
        stream.WriteValue(length);
        stream.WriteBytes(text, length);
    }
    static Holder Read(GfxCommandStream& stream)
    {
        const uint32_t length = stream.ReadValue<uint32_t>();
        return length != 0 ? reinterpret_cast<const char*>(stream.ReadBytes(length)) : nullptr;
    }
    static bool IsValid(Holder) { return true; }
    static const char* Argument(Holder holder) { return holder; }
};

// Client records travel as their addresses; the reader passes the device object inside, read
// when the command runs (the worker fills it when it executes the creating command).
template<class Record, auto Map>
struct ClientRecordField
{
    typedef const Record* Holder;
    static void Write(GfxCommandStream& stream, Record value) { stream.WriteValue(value); }
    static Holder Read(GfxCommandStream& stream) { return stream.ReadSlot<Record>(); }
    static bool IsValid(Holder holder) { return holder != nullptr; }
    static auto Argument(Holder holder) { return Map(*holder); }
};
template<> struct GenericField<RenderSurfaceBase*> : ClientRecordField<RenderSurfaceBase*, &DeviceSurfaceOf> {};
template<> struct GenericField<const RenderSurfaceBase*> : ClientRecordField<const RenderSurfaceBase*, &DeviceSurfaceOf> {};
template<> struct GenericField<GfxBuffer*> : ClientRecordField<GfxBuffer*, &RealBufferOf> {};
template<> struct GenericField<GpuSkinningInfo*> : ClientRecordField<GpuSkinningInfo*, &RealSkinningInfoOf> {};

// The same translation when the client calls the real device itself: a parameter taken by value
// as a surface, buffer or skinning object receives the device object; every other argument passes unchanged.
template<class Param, class Arg>
decltype(auto) RealArgument(Arg&& argument)
{
    if constexpr (std::is_same_v<Param, RenderSurfaceBase*> || std::is_same_v<Param, const RenderSurfaceBase*>)
        return DeviceSurfaceOf(argument);
    else if constexpr (std::is_same_v<Param, GfxBuffer*>)
        return RealBufferOf(argument);
    else if constexpr (std::is_same_v<Param, GpuSkinningInfo*>)
        return RealSkinningInfoOf(argument);
    else
        return std::forward<Arg>(argument);
}

template<class... Params, class... Args>
void WriteGenericPayload(GfxCommandStream& stream, Args&&... args)
{
    (GenericField<std::decay_t<Params>>::Write(stream, args), ...);
}

// Reads the parameters in order (a braced list evaluates left to right) and calls the operation
// with references into the stream.
template<class R, class... Params>
void ExecuteGenericCommand(GfxDevice& device, GfxCommandStream& stream, R (GfxDevice::*operation)(Params...))
{
    std::tuple<typename GenericField<std::decay_t<Params>>::Holder...> fields{GenericField<std::decay_t<Params>>::Read(stream)...};
    std::apply(
        [&](auto... field) {
            if (!(GenericField<std::decay_t<Params>>::IsValid(field) && ...))
                return;
            (device.*operation)(GenericField<std::decay_t<Params>>::Argument(field)...);
        },
        fields);
}
