#pragma once
// What a back end needs to declare its device operations from GfxDeviceApi.inc.
//
// Each back end names, in its own list (<Class>Operations.inc), what it does with an operation:
//   #define <Class>_<Operation> GFX_OWN         its own body, written in its sources
//   #define <Class>_<Operation> GFX_KEEPS_BASE  the body of the class it derives from
//   #define <Class>_<Operation> GFX_NEUTRAL     the list's answer (nothing, 0, false, null or an
//                                               inert object), generated inline
// and then, inside its class, expands the list once:
//   #define GFX_BACKEND_ROLE(name) GFX_ROLE(<Class>_##name, OWN)
//   #include "Runtime/GfxDevice/Interface/GfxDeviceBackendOperations.inc"
// where the second argument (OWN, KEEPS or NEUTRAL) is the role of an operation the list does not
// name. Own operations are declared and left for the back end to define, so an operation added
// to GfxDeviceApi.inc that a back end neither lists nor defines is a link error naming it.
#include "Runtime/GfxDevice/Interface/GfxDevice.h"

// The inert object an answer hands out: one per type, zero-initialised, shared by every device.
template <class T>
T& GfxInertObject()
{
    static T object{};
    return object;
}

// The viewport and scissor a device without a target answers with.
inline RectInt GfxUnitRect() { return RectInt{0, 0, 1, 1}; }

// A role is a probe: defined as "~, ROLE" it puts ROLE second among GFX_ROLE_PICK's arguments;
// an operation the list does not name leaves a single undefined name there, and the fallback
// comes second instead.
#define GFX_OWN ~, OWN
#define GFX_KEEPS_BASE ~, KEEPS
#define GFX_NEUTRAL ~, NEUTRAL
#define GFX_ROLE_PICK(first, second, ...) second
#define GFX_ROLE_PICK_(...) GFX_ROLE_PICK(__VA_ARGS__)
#define GFX_ROLE(probe, fallback) GFX_ROLE_PICK_(probe, fallback, ~)

#define GFX_BACKEND_MEMBER_OWN(ret, name, params, answer) ret name params override;
#define GFX_BACKEND_MEMBER_KEEPS(ret, name, params, answer)
#define GFX_BACKEND_MEMBER_NEUTRAL(ret, name, params, answer) ret name params override { return answer; }
#define GFX_BACKEND_MEMBER_(role, ret, name, params, answer) GFX_BACKEND_MEMBER_##role(ret, name, params, answer)
#define GFX_BACKEND_MEMBER(role, ret, name, params, answer) GFX_BACKEND_MEMBER_(role, ret, name, params, answer)
