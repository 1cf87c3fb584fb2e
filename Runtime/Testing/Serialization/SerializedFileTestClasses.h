#pragma once
// The class the serialized file tests store and read back: one field of each stored width, an
// aligned byte, a string, an array and a reference.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PPtr.h"

namespace serializedfiletests
{
class TestAsset : public Object
{
    DECLARE_OBJECT_CLASS(TestAsset, Object)
public:
    TestAsset(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    void Reset() override { ++resetCount; }

    int32_t m_Int = 0;
    int16_t m_Short = 0;
    uint8_t m_Byte = 0;
    float m_Float = 0;
    double m_Double = 0;
    core::string m_Text;
    dynamic_array<int32_t> m_Values;
    PPtr<Object> m_Ref;
    int resetCount = 0;
};

const int32_t kTestAssetPersistentID = kFirstTestPersistentTypeID + 101;

// Every persistent reference maps to an instance id and back by a fixed rule while alive, so
// stored ("m_FileID", "m_PathID") pairs can be checked after a read.
class ReferenceHooks
{
public:
    ReferenceHooks();
    ~ReferenceHooks();
    static InstanceID ToInstanceID(int32_t fileID, int64_t pathID) { return InstanceID(fileID * 100000 + int32_t(pathID) * 2); }
};
}
