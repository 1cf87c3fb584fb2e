#include "Runtime/Shaders/FastPropertyName.h"
#include <cstdlib>
#include <cstring>
#include <map>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/GfxDeviceShared/BuiltinShaderParamNames.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/ShaderRegistryGrowth.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"

namespace
{
const char kNoninit[] = "<noninit>";

struct TextLess
{
    bool operator()(const char* a, const char* b) const { return strcmp(a, b) < 0; }
};
typedef std::map<const char*, int32_t, TextLess> NameMap;

struct QueuedName
{
    FastPropertyName* name;
    const char* text;
};

// Zero-initialised globals: usable by static initialisers in any translation unit whatever the
// order of static construction.
NameMap* s_NameMap;
dynamic_array<const char*>* s_NameList;
int32_t s_NextIndex;
ReadWriteSpinLock s_Lock;
QueuedName s_Queue[FastPropertyName::kMaxQueuedNames];
int s_QueueCount;

char* CopyText(const char* text)
{
    size_t length = strlen(text) + 1;
    char* copy = static_cast<char*>(TOVAN_MALLOC_ALIGNED(kMemShader, length, 16));
    memcpy(copy, text, length);
    return copy;
}

void InitWithRegistry(FastPropertyName& name, const char* text)
{
    if (strcmp(text, kNoninit) == 0)
        name.index = -1;
    else
        name.Register(text);
}

void InitializeRegistryCallback(void*) { FastPropertyName::InitializeRegistry(); }
void CleanupRegistryCallback(void*) { FastPropertyName::CleanupRegistry(); }

RegisterRuntimeInitializeAndCleanup s_RegistryRegistration(InitializeRegistryCallback, CleanupRegistryCallback, 0);
}

bool FastPropertyName::RegistryExists()
{
    return s_NameMap != nullptr;
}

void FastPropertyName::Init(const char* text)
{
    if (s_NameMap == nullptr)
    {
        // The static set is far below the capacity; past it, a silently unset id would surface
        // much later as a wrong property, so stop as the initialiser table does.
        if (s_QueueCount >= kMaxQueuedNames)
        {
            core::string message = FormatString("FastPropertyName::Init has reached the limit of queued names %d MaxLimit %d", s_QueueCount, kMaxQueuedNames);
            LogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogError);
            exit(-1);
        }
        s_Queue[s_QueueCount++] = QueuedName{this, text};
        return;
    }
    InitWithRegistry(*this, text);
}

FastPropertyName FastPropertyName::FromName(const char* text)
{
    FastPropertyName name;
    if (s_NameMap != nullptr)
        InitWithRegistry(name, text);
    return name;
}

void FastPropertyName::Register(const char* text)
{
    {
        ReadWriteSpinLock::AutoReadLock lock(s_Lock);
        NameMap::const_iterator it = s_NameMap->find(text);
        if (it != s_NameMap->end())
        {
            index = it->second;
            return;
        }
    }

    // The built-in tables are immutable: searched without the lock.
    int builtin = -1;
    bool isBuiltin = true;
    if (FindBuiltinVectorParam(text, builtin))
        index = builtin | kBuiltinVectorMask;
    else if (FindBuiltinMatrixParam(text, builtin))
        index = builtin | kBuiltinMatrixMask;
    else if (FindBuiltinTextureParam(text, builtin))
        index = builtin | kBuiltinTextureMask;
    else
        isBuiltin = false;

    // Built-in names are a fixed set; any other new name counts against the object being read,
    // and one it may not add any more stays unset.
    if (!isBuiltin && !AllowShaderRegistryGrowth(ShaderRegistry::kPropertyNames))
    {
        index = -1;
        return;
    }
    char* copy = CopyText(text);

    ReadWriteSpinLock::AutoWriteLock lock(s_Lock);
    if (!isBuiltin)
        index = s_NextIndex++;
    std::pair<NameMap::iterator, bool> inserted = s_NameMap->insert(NameMap::value_type(copy, index));
    if (!inserted.second)
    {
        // Another thread registered the text between the two lock sections.
        TOVAN_FREE(kMemShader, copy);
        if (!isBuiltin)
            --s_NextIndex;
        index = inserted.first->second;
        return;
    }
    if (!isBuiltin)
        s_NameList->push_back(copy);
}

const char* FastPropertyName::GetName() const
{
    if (index == -1)
        return kNoninit;
    const int32_t builtin = index & ~kBuiltinMask;
    switch (index & kBuiltinMask)
    {
        case kBuiltinVectorMask: return GetBuiltinVectorParamName(builtin);
        case kBuiltinMatrixMask: return GetBuiltinMatrixParamName(builtin);
        case kBuiltinTextureMask: return GetBuiltinTextureParamName(builtin);
        default: break;
    }
    if (s_NameList == nullptr)
        return kNoninit;
    ReadWriteSpinLock::AutoReadLock lock(s_Lock);
    return size_t(index) < s_NameList->size() ? (*s_NameList)[size_t(index)] : kNoninit;
}

uint32_t FastPropertyName::ComputeNameHash(const char* text)
{
    return ComputeCRC32(text, strlen(text)) & 0x0FFFFFFFu;
}

void FastPropertyName::InitFromNameHash(uint32_t hash)
{
    index = -1;
    if (s_NameMap == nullptr)
        return;
    ReadWriteSpinLock::AutoReadLock lock(s_Lock);
    for (const NameMap::value_type& entry : *s_NameMap)
    {
        if (ComputeNameHash(entry.first) == hash)
            index = entry.second;
    }
}

void FastPropertyName::InitializeRegistry()
{
    // Tools that pack shaders outside the runtime's start-up may have created it already.
    if (s_NameMap != nullptr)
        return;
    BuiltinShaderParamNames::Initialize();
    s_NameMap = TOVAN_NEW(NameMap, kMemShader)();
    s_NameList = TOVAN_NEW(dynamic_array<const char*>, kMemShader)(kMemDynamicArray);

    FastPropertyName empty;
    empty.Register("");

    // The count is read again before each entry on purpose: the queue is settled in order.
    for (int j = 0; j < s_QueueCount; ++j)
        InitWithRegistry(*s_Queue[j].name, s_Queue[j].text);
}

void FastPropertyName::CleanupRegistry()
{
    if (s_NameMap != nullptr)
    {
        for (NameMap::value_type& entry : *s_NameMap)
            TOVAN_FREE(kMemShader, const_cast<char*>(entry.first));
        TOVAN_DELETE(s_NameMap, kMemShader);
        s_NameMap = nullptr;
    }
    if (s_NameList != nullptr)
    {
        TOVAN_DELETE(s_NameList, kMemShader);
        s_NameList = nullptr;
    }
    // Ids index the list: a registry made again numbers from 0, or every id would miss its text.
    s_NextIndex = 0;
    BuiltinShaderParamNames::Cleanup();
}
