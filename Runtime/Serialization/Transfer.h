#pragma once
// What a class's .cpp includes to define its Transfer function and IMPLEMENT_TRANSFERS: every
// transfer kind, complete. Headers never include this; they see only TransferFwd.h and
// SerializeMacros.h.
#include "Runtime/Serialization/GenerateTypeTreeTransfer.h"
#include "Runtime/Serialization/JSONRead.h"
#include "Runtime/Serialization/JSONWrite.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/SerializeMacros.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/StreamingInfo.h"
