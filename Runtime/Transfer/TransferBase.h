#pragma once
// The head every transfer object starts with: its option word, a pointer for the maker's use and
// the memory label of the object being read (0 elsewhere).
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Transfer/TransferFlags.h"

class TransferBase
{
public:
    explicit TransferBase(TransferInstructionFlags flags = 0, MemLabelIdentifier label = MemLabelIdentifier(0))
        : m_Flags(flags), m_UserData(nullptr), m_MemLabel(label) {}

    TransferInstructionFlags GetFlags() const { return m_Flags; }
    bool HasFlag(TransferInstructionFlags flag) const { return (m_Flags & flag) != 0; }
    // References are stored file-relative.
    bool NeedsInstanceIDRemapping() const { return HasFlag(kReadWriteFromSerializedFile); }
    void* GetUserData() const { return m_UserData; }
    void SetUserData(void* userData) { m_UserData = userData; }
    MemLabelIdentifier GetMemoryLabel() const { return m_MemLabel; }

    // Only the kinds that record or compare versions care; the streamed kinds always see the
    // running layout.
    void SetVersion(int) {}
    bool IsCurrentVersion() const { return true; }
    bool IsVersionSmallerOrEqual(int) const { return false; }

protected:
    TransferInstructionFlags m_Flags;
    void* m_UserData;
    MemLabelIdentifier m_MemLabel;
};
