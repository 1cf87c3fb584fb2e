// Internal calls that only the test build of the player registers: probes through which a test
// game's scripts see each receiver rule and the string argument conversion.
#include "Player/Tests/TestPlayerBindings.h"
#include <SDL.h>
#include <cstdio>
#include <string>
#include "Modules/Networking/NetworkManager.h"
#include "Modules/Networking/NetworkMessages.h"
#include "Modules/Networking/Ping.h"
#include "Modules/Networking/RakLite/BitStream.h"
#include "Modules/Networking/RemoteProcedureCalls.h"
#include "Modules/Networking/ScriptStateSerializer.h"
#include "Modules/Networking/StatePacker.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Mono/Bindings/BindingReceivers.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/ScriptingStringArgument.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "tools/shaderpack/ShaderPack.h"

namespace
{
// A generated call on an engine object: its name when bound.
ScriptingStringPtr BindingProbe_NewStyleCall(ScriptingObjectPtr self)
{
    PendingScriptingException pending;
    if (ResolveSelfReceiver(self, pending) != nullptr)
        return CreateScriptingString("bound");
    RaisePending(pending);
    return nullptr;
}

// A call on a handle class whose native record may be missing.
int32_t BindingProbeHandle_Read(ScriptingObjectPtr self)
{
    PendingScriptingException pending;
    if (ResolveHandleReceiver(self, pending) != nullptr)
        return 1;
    RaisePending(pending);
    return 0;
}

// The text as the engine receives it, bracketed.
ScriptingStringPtr BindingProbe_Echo(ScriptingStringPtr text)
{
    core::string received;
    {
        ScriptingStringArgumentText argument(text);
        received = core::string("[") + argument.c_str() + "]";
    }
    return CreateScriptingString(received.c_str());
}

// A two-pass shader of the project's colour program, packed at run time and known to the script
// mapper by its name "Test/TwoPass". Its first sub-shader has the passes "FIRST" and "SECOND"; a
// second one carries the tag "OnlyInSecond", which only a search of the fallbacks finds.
ScriptingObjectPtr ShaderProbe_PackTwoPassShader()
{
    const char* description = R"({
        "name": "Test/TwoPass",
        "properties": [
            {"name": "_Color", "description": "Color", "type": "color", "value": [1, 1, 1, 1]},
            {"name": "_Amount", "description": "Amount", "type": "float", "value": 0}
        ],
        "subShaders": [
            {"tags": {"RenderType": "Opaque", "Queue": "Geometry"},
             "passes": [{"name": "FIRST", "program": "Colored.glsl", "state": {"zTest": 8, "zWrite": 0, "cull": 0}},
                        {"name": "SECOND", "program": "Colored.glsl", "state": {"zTest": 8, "zWrite": 0, "cull": 0}}]},
            {"tags": {"OnlyInSecond": "Yes"},
             "passes": [{"name": "OTHER", "program": "Colored.glsl"}]}
        ]
    })";
    shaderpack::PackedShader packed;
    if (!shaderpack::PackShaderDescription(description, shaderpack::GetShaderSourceFolder(), packed))
        return nullptr;
    // Read back from its stored form, as a shader of a data folder is.
    Shader* source = NewObject<Shader>();
    shaderpack::FillShaderObject(*source, packed);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*source, bytes);
    DestroySingleObject(source);
    Shader* shader = NewObject<Shader>();
    if (!ReadObjectFromByteArray(*shader, bytes))
        return nullptr;
    shader->AwakeFromLoadThreaded();
    shader->AwakeFromLoad(kDidLoadFromDisk);
    if (ScriptMapper* mapper = GetScriptMapperPtr())
        mapper->AddShader(*shader);
    return GetScriptingWrapper(shader);
}

// Invocations of the light-probes-changed callbacks since the scripts' runtime started: the
// notification itself, which no script call reports.
int32_t s_LightProbesChanges = 0;

void CountLightProbesChange()
{
    ++s_LightProbesChanges;
}

int32_t LightProbesProbe_Changes()
{
    return s_LightProbesChanges;
}

// The draw calls the device counted so far this frame.
int32_t DrawProbe_DrawCalls()
{
    return int32_t(GetGfxDevice().GetFrameStats().counters.drawCalls);
}

// The curve record's own evaluation on a copy of it, beside the script call's; 0 without a record.
float CurveProbe_EvaluateNatively(ScriptingObjectPtr curve, float time)
{
    const void* record = curve != nullptr ? GetScriptingObjectCachedPtr(curve) : nullptr;
    if (record == nullptr)
        return 0.0f;
    AnimationCurve copy = *static_cast<const AnimationCurve*>(record);
    return copy.Evaluate(time);
}

// The window's focus as the platform's event dispatch reports it: a loss pauses the player on the
// main loop's next pass (unless it runs in the background), a gain resumes it.
void FocusProbe_SetFocus(bool focused)
{
    if (focused)
        PlayerFocusGained();
    else
        PlayerFocusLost();
}

// A synthetic mouse event of display 0 in the input event queue, as the window's event pump
// would queue a press or a release.
void InputProbe_QueueMouseEvent(int32_t type, float x, float y)
{
    InputEventQueue* queue = GetInputEventQueue();
    if (queue == nullptr)
        return;
    InputEvent event;
    event.Init(0);
    event.type = uint64_t(uint32_t(type));
    event.mousePosition = Vector2f(x, y);
    event.clickCount = 1;
    queue->QueueEvent(event);
}

// A pointer synthesized in the window system's own queue, as the pointer of a user would move
// and press there: type 0 moves it to the window point (x, y), from the top-left corner, 1 presses
// the left button and 2 releases it. The frame after the call pumps the events.
void InputProbe_PushPointerEvent(int32_t type, int32_t x, int32_t y)
{
    static int32_t s_X = 0;
    static int32_t s_Y = 0;
    static bool s_LeftHeld = false;
    SDL_Event event = {};
    if (type == 0)
    {
        event.type = SDL_MOUSEMOTION;
        event.motion.x = x;
        event.motion.y = y;
        event.motion.xrel = x - s_X;
        event.motion.yrel = y - s_Y;
        event.motion.state = s_LeftHeld ? SDL_BUTTON_LMASK : 0;
        s_X = x;
        s_Y = y;
    }
    else
    {
        s_LeftHeld = type == 1;
        event.type = s_LeftHeld ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = s_LeftHeld ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = s_X;
        event.button.y = s_Y;
    }
    if (SDL_PushEvent(&event) < 0)
        fprintf(stderr, "InputProbe: SDL_PushEvent failed: %s\n", SDL_GetError());
}

// A remote procedure call sent and received on one game object through two packers in this
// process: the bits the sender wrote (-1 when it refused), then the delivery to its scripts with
// the view "AllocatedID: 7" and the time 2.5 s.
int32_t RPCProbe_RoundTrip(ScriptingObjectPtr target, ScriptingStringPtr name, ScriptingArrayPtr arguments)
{
    int32_t bits = -1;
    {
        Object* object = GetEngineObjectFromScriptingObject(target);
        const core::string method = ScriptingStringToUtf8(name);
        if (object != nullptr && object->Is<GameObject>())
        {
            GameObject& go = static_cast<GameObject&>(*object);
            raklite::BitStream stream;
            if (SendRPCParameters(go, method.c_str(), stream, arguments, nullptr))
            {
                bits = int32_t(stream.BitsUsed());
                raklite::BitStream arriving(stream.Data(), stream.BytesUsed());
                arriving.Truncate(stream.BitsUsed());
                ReceiveRPC(go, method.c_str(), arriving, raklite::SystemAddress(), NetworkViewID::MakeAllocatedViewID(7), 2500, nullptr);
            }
        }
    }
    return bits;
}

// A script behaviour's state packed by a writing plain packer: the bytes written as hexadecimal
// with their bit count, or "not called" when the packer saw nothing and changed stays false.
ScriptingStringPtr ScriptStateProbe_Pack(ScriptingObjectPtr target)
{
    std::string text = "no behaviour";
    {
        Object* object = GetEngineObjectFromScriptingObject(target);
        if (object != nullptr && object->Is<MonoBehaviour>())
        {
            raklite::BitStream stream;
            StatePacker packer(stream, false);
            NetworkMessageInfoRecord info = {1.5, 0, {0, 3, 0}};
            const bool changed = SerializeScriptState(static_cast<MonoBehaviour&>(*object), packer, &info);
            char hex[8];
            text = changed ? "" : "unchanged";
            for (uint32_t i = 0; i < stream.BytesUsed(); ++i)
            {
                snprintf(hex, sizeof(hex), "%02X", stream.Data()[i]);
                text += hex;
            }
            text += " (" + std::to_string(stream.BitsUsed()) + " bits)";
        }
    }
    return CreateScriptingString(text.c_str());
}

// Reads the given bytes back into the behaviour's state through a reading plain packer.
void ScriptStateProbe_Unpack(ScriptingObjectPtr target, int32_t byte)
{
    Object* object = GetEngineObjectFromScriptingObject(target);
    if (object == nullptr || !object->Is<MonoBehaviour>())
        return;
    const uint8_t bytes[1] = {uint8_t(byte)};
    raklite::BitStream stream(bytes, 1);
    StatePacker packer(stream, true);
    (void)SerializeScriptState(static_cast<MonoBehaviour&>(*object), packer, nullptr);
}

// Points the ping measurement at another program, as a test of a machine without one needs.
void PingProbe_SetProgram(ScriptingStringPtr path)
{
    SetPingProgramPath(ScriptingStringToUtf8(path).c_str());
}

// The network manager's traffic by message id: messages its peer sent (one per player reached)
// and received; 0 without a manager or a running peer.
int32_t NetworkProbe_Sent(int32_t id)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr && id >= 0 && id < 256 ? int32_t(manager->GetPeer().MessagesSent(uint8_t(id))) : 0;
}

int32_t NetworkProbe_Received(int32_t id)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr && id >= 0 && id < 256 ? int32_t(manager->GetPeer().MessagesReceived(uint8_t(id))) : 0;
}

// The state passes the network manager has run; 0 without one.
int32_t NetworkProbe_StatePasses()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr ? int32_t(manager->GetStatePassCount()) : 0;
}

int32_t NetworkProbe_BufferedRPCs()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr ? int32_t(manager->GetRPCBuffer().size()) : -1;
}

// A client that breaks the rules: an initial state for the view, whose ten Transform values are
// all 100, sent to its server as if the view were its own.
bool NetworkProbe_ForgeState(const NetworkViewID* id)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr || !manager->IsClient())
        return false;
    raklite::BitStream forged;
    WriteTimestampPrefix(forged, raklite::GetTime());
    forged.WriteU8(kNetMsgStateInitial);
    if (!id->Write(forged))
        return false;
    for (int i = 0; i < 10; ++i)
        forged.WriteFloat(100.0f);
    return manager->GetPeer().Send(forged, raklite::kHighPriority, raklite::kReliableOrdered, 0, manager->GetServerAddress(), false);
}

// A client's instantiation of an unknown asset that carries the given view id, sent to its server.
bool NetworkProbe_ForgeInstantiate(const NetworkViewID* id)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr || !manager->IsClient())
        return false;
    raklite::BitStream parameters;
    StatePacker writer(parameters, false);
    int32_t word = 0;
    for (int i = 0; i < 5; ++i)  // the group and the four words of the asset id
        writer.Serialize(word);
    char component = char(255);
    writer.Serialize(component);
    Vector3f position(0, 0, 0);
    Quaternionf rotation(0, 0, 0, 1);
    writer.Serialize(position, 0.0f);
    writer.Serialize(rotation, 0.0f);
    int32_t count = 1;
    writer.Serialize(count);
    NetworkViewID carried = *id;
    writer.Serialize(carried);
    return manager->GetPeer().RPC("__RPCNetworkInstantiate", parameters, raklite::kHighPriority, raklite::kReliableOrdered, 0,
                                  manager->GetServerAddress(), false, true, 0);
}

const InternalCallEntry kTestPlayerCalls[] = {
    {"NetworkProbe::Sent", reinterpret_cast<const void*>(NetworkProbe_Sent)},
    {"NetworkProbe::Received", reinterpret_cast<const void*>(NetworkProbe_Received)},
    {"NetworkProbe::StatePasses", reinterpret_cast<const void*>(NetworkProbe_StatePasses)},
    {"NetworkProbe::BufferedRPCs", reinterpret_cast<const void*>(NetworkProbe_BufferedRPCs)},
    {"NetworkProbe::ForgeState", reinterpret_cast<const void*>(NetworkProbe_ForgeState)},
    {"NetworkProbe::ForgeInstantiate", reinterpret_cast<const void*>(NetworkProbe_ForgeInstantiate)},
    {"ScriptStateProbe::Pack", reinterpret_cast<const void*>(ScriptStateProbe_Pack)},
    {"ScriptStateProbe::Unpack", reinterpret_cast<const void*>(ScriptStateProbe_Unpack)},
    {"RPCProbe::RoundTrip", reinterpret_cast<const void*>(RPCProbe_RoundTrip)},
    {"PingProbe::SetProgram", reinterpret_cast<const void*>(PingProbe_SetProgram)},
    {"InputProbe::QueueMouseEvent", reinterpret_cast<const void*>(InputProbe_QueueMouseEvent)},
    {"InputProbe::PushPointerEvent", reinterpret_cast<const void*>(InputProbe_PushPointerEvent)},
    {"FocusProbe::SetFocus", reinterpret_cast<const void*>(FocusProbe_SetFocus)},
    {"CurveProbe::EvaluateNatively", reinterpret_cast<const void*>(CurveProbe_EvaluateNatively)},
    {"ShaderProbe::PackTwoPassShader", reinterpret_cast<const void*>(ShaderProbe_PackTwoPassShader)},
    {"DrawProbe::DrawCalls", reinterpret_cast<const void*>(DrawProbe_DrawCalls)},
    {"LightProbesProbe::Changes", reinterpret_cast<const void*>(LightProbesProbe_Changes)},
    {"BindingProbe::NewStyleCall", reinterpret_cast<const void*>(BindingProbe_NewStyleCall)},
    {"BindingProbe::Echo", reinterpret_cast<const void*>(BindingProbe_Echo)},
    {"BindingProbeHandle::Read", reinterpret_cast<const void*>(BindingProbeHandle_Read)},
    {nullptr, nullptr},
};

void RegisterTestPlayerBindings()
{
    RegisterInternalCallBlock(kTestPlayerCalls);
    (void)GetGlobalCallbacks().didChangeLightProbes.RegisterOnce(&CountLightProbesChange);
}
}

void InstallTestPlayerBindings()
{
    AddBindingBlockRegistration(&RegisterTestPlayerBindings);
}
