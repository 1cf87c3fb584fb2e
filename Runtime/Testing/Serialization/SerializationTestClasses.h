#pragma once
// Small classes for the transfer tests, registered like engine classes.
#include <map>
#include <set>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Transfer/ConstantString.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Transfer/SerializeMacros.h"
#include "Runtime/Testing/Transfer/TransferTestRecords.h"

namespace serializationtests
{
using transfertests::Keyframe;
using transfertests::Point3;

// One of each stored form: a byte and alignment, an int, a string, an int array, a reference.
class TransferSample : public Object
{
    DECLARE_OBJECT_CLASS(TransferSample, Object)
public:
    TransferSample(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    uint8_t m_A = 0;
    int32_t m_B = 0;
    core::string m_S;
    dynamic_array<int32_t> m_V;
    PPtr<Object> m_P;
};

enum class SampleMode : int32_t { kFirst = 1, kSecond = 2 };

// Containers, records, enums, blobs and a named string.
class ContainerSample : public Object
{
    DECLARE_OBJECT_CLASS(ContainerSample, Object)
public:
    ContainerSample(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    ConstantString m_Name;
    SampleMode m_Mode = SampleMode::kFirst;
    dynamic_array<Point3> m_Points;
    dynamic_array<Keyframe> m_Keys;
    dynamic_array<core::string> m_Names;
    std::map<core::string, int32_t> m_Table;
    std::set<int32_t> m_Layers;
    std::pair<int16_t, double> m_Pair;
    dynamic_array<uint8_t> m_Blob;
    int64_t m_Big = 0;
    bool m_Flag = false;
};

// Two references: one strong (followed when collecting), one not.
class LinkedObject : public Object
{
    DECLARE_OBJECT_CLASS(LinkedObject, Object)
public:
    LinkedObject(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    void AwakeFromLoad(AwakeFromLoadMode mode) override { ++awakeCount; }
    PPtr<Object> m_Strong;
    PPtr<Object> m_Weak;
    dynamic_array<PPtr<Object>> m_List;
    LinkedObject* m_Direct = nullptr;
    int32_t m_Value = 0;
    int awakeCount = 0;
};

// The object model, the common-string pool and the test classes, once per process.
void EnsureSerializationTestEnvironment();
}
