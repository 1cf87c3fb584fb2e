#pragma once
// The native record of each built-in managed type, in the order every transfer table adds them:
// the kinds that run the ordinary transfer machinery over a field's memory expand this list with
// their own makers. PLAIN(record, pads after one value, has a fixed-buffer function),
// STRING(), WRAPPER(native value behind the managed wrapper).
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Animation/Gradient.h"
#include "Runtime/Math/RectOffset.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "Runtime/Mono/Serialization/ScriptNativeValues.h"

#define SCRIPT_BUILTIN_ROWS(PLAIN, STRING, WRAPPER) \
    PLAIN(int32_t, false, true)           /* Int32 */ \
    PLAIN(uint8_t, true, true)            /* Boolean */ \
    PLAIN(float, false, true)             /* Single */ \
    STRING()                              /* String */ \
    PLAIN(ScriptVector3, false, false)    /* Vector3 */ \
    PLAIN(ScriptInt3, false, false)       /* Vector3Int */ \
    PLAIN(ScriptVector2, false, false)    /* Vector2 */ \
    PLAIN(ScriptInt2, false, false)       /* Vector2Int */ \
    PLAIN(ScriptQuaternion, false, false) /* Quaternion */ \
    PLAIN(ScriptColor, false, false)      /* Color */ \
    PLAIN(ScriptBounds, false, false)     /* Bounds */ \
    PLAIN(ScriptBoundsInt, false, false)  /* BoundsInt */ \
    PLAIN(uint8_t, true, true)            /* Byte */ \
    PLAIN(int16_t, true, true)            /* Int16 */ \
    PLAIN(int64_t, false, true)           /* Int64 */ \
    PLAIN(uint16_t, true, true)           /* Char */ \
    PLAIN(ScriptVector4, false, false)    /* Vector4 */ \
    PLAIN(ScriptRect, false, false)       /* Rect */ \
    PLAIN(ScriptRectInt, false, false)    /* RectInt */ \
    PLAIN(ScriptMatrix, false, false)     /* Matrix4x4 */ \
    PLAIN(ScriptColor32, false, false)    /* Color32 */ \
    PLAIN(ScriptLayerMask, false, false)  /* LayerMask */ \
    PLAIN(ScriptPropertyName, false, false) /* PropertyName */ \
    WRAPPER(AnimationCurve)               /* AnimationCurve */ \
    WRAPPER(Gradient)                     /* Gradient */ \
    WRAPPER(RectOffset)                   /* RectOffset */ \
    PLAIN(int8_t, true, true)             /* SByte */ \
    PLAIN(uint16_t, true, true)           /* UInt16 */ \
    PLAIN(uint32_t, false, true)          /* UInt32 */ \
    PLAIN(uint64_t, false, true)          /* UInt64 */ \
    PLAIN(double, false, true)            /* Double */ \
    WRAPPER(GUIStyle)                     /* GUIStyle */
