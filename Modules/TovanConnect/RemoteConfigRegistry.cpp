/*
 * Keeps a sorted list of named sections with their listeners and passes each configuration
 * document to the listeners whose section it contains. AddListener, RemoveListener and
 * GetListenerCount reach a section through FindOrInsert while holding the mutex. Dispatch parses a
 * private copy of the text, collects the matching calls under the same mutex and makes them after
 * releasing it. Create hands out the first reference, and Release destroys the registry with the
 * last.
 */
#include "Modules/TovanConnect/RemoteConfigRegistry.h"
#include <cstring>
#include <new>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Transfer/JSON/JSONDocumentParse.h"

// Only the sign of the result has a meaning. "ab" against "abc" compares 2 bytes as equal and then
// gives -1 for the shorter length.
int CompareConfigKeys(const char* a, size_t aLength, const char* b, size_t bLength)
{
    const size_t n = aLength < bLength ? aLength : bLength;
    const int c = memcmp(a, b, n);
    if (c != 0)
        return c;
    return aLength < bLength ? -1 : aLength > bLength ? 1 : 0;
}

// The count starts at 1 and that reference belongs to the caller, who gives it back through
// Release.
RemoteConfigRegistry* RemoteConfigRegistry::Create()
{
    void* memory = TOVAN_MALLOC_ALIGNED(kMemDefault, sizeof(RemoteConfigRegistry), 16);
    return new (memory) RemoteConfigRegistry();
}

void RemoteConfigRegistry::Release()
{
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Create used placement new on aligned raw memory, so the destructor is called by hand and the
    // memory freed separately.
    this->~RemoteConfigRegistry();
    TOVAN_FREE(kMemDefault, this);
}

RemoteConfigRegistry::~RemoteConfigRegistry()
{
    for (Section* section : m_Sections)
        TOVAN_DELETE(section, kMemDefault);
}

// The caller must hold m_Mutex. The list holds pointers and sections are deleted only with the
// registry, so the returned reference survives later inserts.
RemoteConfigRegistry::Section& RemoteConfigRegistry::FindOrInsert(const char* name)
{
    const size_t length = strlen(name);
    size_t index = 0;
    while (index < m_Sections.size() && CompareConfigKeys(m_Sections[index]->name.c_str(), m_Sections[index]->name.size(), name, length) < 0)
        ++index;
    if (index < m_Sections.size() && CompareConfigKeys(m_Sections[index]->name.c_str(), m_Sections[index]->name.size(), name, length) == 0)
        return *m_Sections[index];
    Section* section = TOVAN_NEW(Section, kMemDefault)();
    section->name.assign(name, length);
    // The index is the first place whose name is not smaller, which keeps the order: "events" goes
    // between "connect" and "prefs".
    m_Sections.insert(m_Sections.begin() + index, section);
    return *section;
}

bool RemoteConfigRegistry::AddListener(const char* section, RemoteConfigCallback callback, void* userData)
{
    Mutex::AutoLock lock(m_Mutex);
    Section& entry = FindOrInsert(section);
    if (entry.entries.size() >= kMaxCallbacksPerSection)
    {
        ErrorString("Callback registration failed. Increase kMaxCallback.");
        return false;
    }
    entry.entries.push_back(Entry{callback, userData});
    return true;
}

void RemoteConfigRegistry::RemoveListener(const char* section, RemoteConfigCallback callback, void* userData)
{
    Mutex::AutoLock lock(m_Mutex);
    dynamic_array<Entry>& entries = FindOrInsert(section).entries;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (entries[i].callback == callback && entries[i].userData == userData)
        {
            entries.erase(entries.begin() + i);
            return;
        }
    }
}

size_t RemoteConfigRegistry::GetListenerCount(const char* section)
{
    Mutex::AutoLock lock(m_Mutex);
    // Asking about an unknown section adds an empty one, which Dispatch passes over without calls.
    return FindOrInsert(section).entries.size();
}

bool RemoteConfigRegistry::Dispatch(const char* text, size_t length)
{
    // Parsed in place in a private copy: names and texts then point into the copy instead of
    // being copied once more into the document, which is most of a large "prefs" section's cost.
    // The copy ends in a zero, where a length-bounded read of the text stops as well; the bytes
    // of a UTF-8 byte order mark are skipped one by one as the length-bounded read does.
    static const unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};
    for (const unsigned char mark : kByteOrderMark)
    {
        if (length > 0 && static_cast<unsigned char>(*text) == mark)
        {
            ++text;
            --length;
        }
    }
    dynamic_array<char> buffer(kMemTempAlloc);
    buffer.resize_uninitialized(length + 1);
    // A failed allocation shows as a size other than the one asked for; it must be caught before
    // the copy writes into the buffer.
    if (buffer.size() != length + 1)
    {
        ErrorString("Remote configuration ignored: no memory for a copy of the downloaded text.");
        return false;
    }
    memcpy(buffer.data(), text, length);
    buffer[length] = '\0';
    // Declared after the buffer and so destroyed before it, since its strings point into the
    // buffer. Listeners must copy what they want to keep beyond the call.
    JSONDocument document;
    if (ParseJSONDocument(document, buffer.data(), true).IsError())
        return false;
    // Valid JSON with another root, such as [1], has no sections: nobody is called, and the answer
    // is still true.
    if (!document.IsObject())
        return true;
    struct Call
    {
        core::string section{kMemString};
        Entry entry;
    };
    dynamic_array<Call> calls(kMemTempAlloc);
    {
        Mutex::AutoLock lock(m_Mutex);
        for (const Section* section : m_Sections)
        {
            // Presence alone counts, even with a null value; checking the member's type is left to
            // the listener.
            if (!document.HasMember(section->name.c_str()))
                continue;
            for (const Entry& entry : section->entries)
                calls.push_back(Call{section->name, entry});
        }
    }
    // Within a section the calls follow registration order. A listener removed after the copy was
    // made is still called in this round, so its user data must last until then.
    for (const Call& call : calls)
        call.entry.callback(call.entry.userData, call.section, ToJSONNode(&document));
    return true;
}
