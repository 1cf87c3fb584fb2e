/*
 * Keeps a session's events in order and converts them between memory, stored lines and request
 * bodies. ReadLines cuts a file into lines, ParseLine splits off the flags, and a line stays only
 * if it parses as a JSON object. The body builders run a cheaper brace check on each entry and
 * leave out those that fail. The list owns one reference per entry, and its count of entries with
 * bit 0 set must follow each addition and removal.
 */
#include "Modules/CloudWebServices/QueuedEvent.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include "Runtime/Transfer/JSON/JSONDocumentParse.h"
#include "Modules/CloudWebServices/ChunkedTextBuilder.h"
#include "Runtime/Files/File.h"

namespace
{
const size_t kBodyBlockSize = 512;
const size_t kLineParseStackCapacity = 1024;
}

QueuedEvent* QueuedEvent::Create() { return TOVAN_NEW(QueuedEvent, kMemCloudService)(); }

void QueuedEvent::Release()
{
    // fetch_sub answers the count before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes writes by earlier holders visible before the entry is
    // deleted.
    if (referenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        TOVAN_DELETE(this, kMemCloudService);
}

// Looks at the two end characters only, so it is cheap but proves little: "{}" passes, and so does
// "{}{}".
bool IsJsonObjectText(const core::string& text) { return !text.empty() && text.c_str()[0] == '{' && text.c_str()[text.size() - 1] == '}'; }

bool IsJsonObjectDocument(const char* text, size_t length)
{
    // The engine's parse: one value, nothing but blanks after it, nesting within its limit. The
    // parse stack starts with room, as the engine's reader does.
    core::string copy(text, length, kMemTempAlloc);
    JSONAllocator allocator;
    JSONDocument document{&allocator, kLineParseStackCapacity, &allocator};
    return !ParseJSONDocument(document, const_cast<char*>(copy.c_str()), true).IsError() && document.IsObject();
}

// The flags must be final before the push: removal tests bit 0 again to lower the count, so a bit
// changed in between would leave m_FlaggedCount off.
void QueuedEventList::Push(QueuedEvent* entry)
{
    m_Entries.push_back(entry);
    if ((entry->eventFlags & 1) != 0)
        ++m_FlaggedCount;
}

bool QueuedEventList::PushShared(QueuedEvent* entry)
{
    entry->AddRef();
    Push(entry);
    return true;
}

void QueuedEventList::Clear()
{
    for (QueuedEvent* entry : m_Entries)
        entry->Release();
    m_Entries.clear();
    m_FlaggedCount = 0;
}

void QueuedEventList::RemoveFirst(size_t n)
{
    const size_t k = std::min(n, m_Entries.size());
    if (k == 0)
        return;
    for (size_t i = 0; i < k; ++i)
    {
        // Read before Release, which may delete the entry.
        if ((m_Entries[i]->eventFlags & 1) != 0)
            --m_FlaggedCount;
        m_Entries[i]->Release();
    }
    m_Entries.erase(m_Entries.begin(), m_Entries.begin() + k);
}

// The first n valid texts between `opening` and `closing`, with `separator` between two of them
// and `terminator` after each.
size_t QueuedEventList::BuildBody(size_t n, core::string& out, uint64_t& flagged, uint64_t& rejected, const BodyLayout& layout) const
{
    ChunkedTextBuilder builder(kBodyBlockSize, kMemTempAlloc);
    char* limit = nullptr;
    char* cursor = nullptr;
    size_t valid = 0;
    flagged = 0;
    rejected = 0;
    builder.Append(cursor, limit, layout.opening, strlen(layout.opening));
    // Rejected entries use up part of n, so the valid and rejected counts add up to k, the number
    // of entries to remove from the front afterwards.
    const size_t k = std::min(n, m_Entries.size());
    for (size_t i = 0; i < k; ++i)
    {
        const QueuedEvent& entry = *m_Entries[i];
        if (!IsJsonObjectText(entry.text))
        {
            ++rejected;
            continue;
        }
        // Written ahead of a valid text rather than after one, so a rejected entry leaves no stray
        // separator: with the second of three rejected, the array body is "[a,c]".
        if (valid > 0)
            builder.Append(cursor, limit, layout.separator, strlen(layout.separator));
        builder.Append(cursor, limit, entry.text.c_str(), entry.text.size());
        builder.Append(cursor, limit, layout.terminator, strlen(layout.terminator));
        ++valid;
        flagged += entry.eventFlags & 1;
    }
    builder.Append(cursor, limit, layout.closing, strlen(layout.closing));
    if (cursor != nullptr)
        builder.NextSpan(cursor, false);
    builder.ToString(out);
    return valid;
}

size_t QueuedEventList::BuildLinesBody(size_t n, core::string& out, uint64_t& flagged, uint64_t& rejected) const
{
    return BuildBody(n, out, flagged, rejected, BodyLayout{"", "", "\n", ""});
}

size_t QueuedEventList::BuildArrayBody(size_t n, core::string& out, uint64_t& flagged, uint64_t& rejected) const
{
    return BuildBody(n, out, flagged, rejected, BodyLayout{"[", ",", "", "]"});
}

void QueuedEventList::ToLines(core::string& out) const
{
    out.clear();
    // One allocation for a whole session's lines (the prefix of a flagged line is at most 12
    // bytes), instead of the growth steps of a megabyte-long text.
    size_t length = 0;
    for (const QueuedEvent* entry : m_Entries)
        length += entry->text.size() + 1 + (entry->eventFlags != 0 ? 12 : 0);
    out.reserve(length);
    for (const QueuedEvent* entry : m_Entries)
    {
        if (entry->eventFlags != 0)
        {
            char prefix[16];
            out.append(prefix, size_t(snprintf(prefix, sizeof(prefix), "(%u)", entry->eventFlags)));
        }
        out += entry->text;
        out += '\n';
    }
}

bool QueuedEventList::WriteLines(File& file) const
{
    core::string lines(kMemTempAlloc);
    ToLines(lines);
    uint64_t written = 0;
    if (!lines.empty())
        (void)file.Write(lines.size(), lines.c_str(), &written);
    return !m_Entries.empty();
}

bool QueuedEventList::ParseLine(const char* line, size_t length)
{
    if (length == 0)
        return false;
    uint32_t flags = 0;
    size_t textStart = 0;
    if (line[0] == '(')
    {
        const void* close = memchr(line, ')', length);
        unsigned value = 0;
        int consumed = 0;
        // sscanf needs a terminated string, so the part up to the first ")" is copied. It counts
        // as a prefix only when the scan used all of it: "(3){}" gives flags 3 and text "{}",
        // while "(x){}" stays whole as text with flags 0.
        const core::string head(line, close != nullptr ? size_t(static_cast<const char*>(close) - line) + 1 : 0, kMemTempAlloc);
        if (close != nullptr && sscanf(head.c_str(), "(%u)%n", &value, &consumed) == 1 && size_t(consumed) == head.size())
        {
            flags = value;
            textStart = head.size();
        }
    }
    QueuedEvent* entry = QueuedEvent::Create();
    entry->text.assign(line + textStart, length - textStart);
    entry->eventFlags = flags;
    Push(entry);
    return true;
}

// Lines come from disk: only a JSON object may become an event text, so that no line can close the
// array or object of a request body it is put into.
void QueuedEventList::ParseStoredLine(const core::string& line)
{
    if (!ParseLine(line.c_str(), line.size()))
        return;
    // ParseLine has just pushed its entry at the end, so back() is the one to check.
    const core::string& text = m_Entries.back()->text;
    if (!IsJsonObjectDocument(text.c_str(), text.size()))
        RemoveLast();
}

void QueuedEventList::RemoveLast()
{
    QueuedEvent* entry = m_Entries.back();
    if ((entry->eventFlags & 1) != 0)
        --m_FlaggedCount;
    m_Entries.pop_back();
    entry->Release();
}

bool QueuedEventList::ReadLines(File& file, char* buffer, size_t bufferSize)
{
    // Tested before Clear, so a call without a buffer leaves the list as it was; an empty file, by
    // contrast, empties it.
    if (buffer == nullptr || bufferSize == 0)
        return false;
    Clear();
    uint64_t remaining = file.GetSize();
    if (remaining == 0)
        return false;
    // Holds the start of a line that runs past the end of a buffer. If 4-byte reads cut {"a":1}
    // after its first brace, carry grows from { to {"a": and is parsed once the read with 1} and
    // the line feed arrives.
    core::string carry(kMemTempAlloc);
    bool overlong = false;
    bool result = false;
    while (remaining > 0)
    {
        uint64_t delivered = 0;
        // A failed or empty read ends the load with false, but the entries parsed so far stay in
        // the list.
        if (!file.Read(std::min<uint64_t>(bufferSize, remaining), buffer, &delivered) || delivered == 0)
            return false;
        size_t start = 0;
        for (size_t i = 0; i < delivered; ++i)
        {
            if (buffer[i] != '\n')
                continue;
            // Both parts are measured before copying, so carry never grows past the cap; a line of
            // exactly kMaxLineLength bytes is still taken.
            if (!overlong && carry.size() + (i - start) <= kMaxLineLength)
            {
                carry.append(buffer + start, i - start);
                if (!carry.empty())
                    ParseStoredLine(carry);
            }
            carry.clear();
            overlong = false;
            start = i + 1;
        }
        // A line longer than the cap is skipped to its end rather than carried.
        if (!overlong && carry.size() + (delivered - start) > kMaxLineLength)
        {
            overlong = true;
            carry.clear();
        }
        else if (!overlong)
            carry.append(buffer + start, size_t(delivered) - start);
        remaining -= delivered;
        result = true;
    }
    // True tells that bytes were read, not that a line became an entry.
    return result;
}
