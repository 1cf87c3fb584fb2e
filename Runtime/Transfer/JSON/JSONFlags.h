#pragma once
// The option and meta-flag bits that change the JSON transfers; all other bits pass through them
// without effect.
#include "Runtime/Transfer/TransferFlags.h"

enum : TransferMetaFlags
{
    // A byte is represented by JSON true or false.
    kJSONBoolByteFlag = 0x100,
    // The script-field transfers leave the field out when the transfer has kJSONSkipFlaggedFields.
    kJSONSkippableFieldFlag = 0x80000,
};

enum : TransferInstructionFlags
{
    kJSONSkipFlaggedFields = 0x2,
};
