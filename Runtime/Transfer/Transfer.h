#pragma once
// What a class's .cpp includes to define its Transfer function and IMPLEMENT_TRANSFERS: every
// transfer kind, complete. Headers never include this; they see only TransferFwd.h and
// SerializeMacros.h.
#include "Runtime/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Transfer/JSONRead.h"
#include "Runtime/Transfer/JSONWrite.h"
#include "Runtime/Transfer/RemapPPtrTransfer.h"
#include "Runtime/Transfer/SafeBinaryRead.h"
#include "Runtime/Transfer/SerializeMacros.h"
#include "Runtime/Transfer/SerializeTraits.h"
#include "Runtime/Transfer/StreamedBinaryRead.h"
#include "Runtime/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Transfer/StreamingInfo.h"
