#pragma once
// Moves a record through the binary and JSON transfer kinds for the record tests.
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Transfer/JSONRead.h"
#include "Runtime/Transfer/JSONWrite.h"
#include "Runtime/Transfer/SafeBinaryRead.h"
#include "Runtime/Transfer/StreamedBinaryRead.h"
#include "Runtime/Transfer/StreamedBinaryWrite.h"
#include <string>

template<class T>
dynamic_array<uint8_t> WriteBinary(T& value)
{
    dynamic_array<uint8_t> bytes;
    ByteArrayCacheWriter target(bytes);
    StreamedBinaryWrite transfer(0, false);
    transfer.GetCachedWriter().InitWrite(target);
    transfer.Transfer(value, "m_Value");
    if (!transfer.GetCachedWriter().CompleteWriting())
        bytes.clear(); // an unfinished write must not pass for a stored form
    return bytes;
}

// False when the read went past the bytes.
template<class T>
bool ReadBinary(const dynamic_array<uint8_t>& bytes, T& value)
{
    ByteArrayCacheReader source(bytes);
    StreamedBinaryRead transfer(0, kMemString, false);
    transfer.GetCachedReader().InitRead(source, 0, bytes.size());
    transfer.Transfer(value, "m_Value");
    transfer.GetCachedReader().End();
    return !transfer.HasReadError();
}

// The JSON text of `value` as the member "v" of the root.
template<class T>
std::string WriteJSON(T& value)
{
    JSONWrite writer;
    writer.Transfer(value, "v");
    core::string text;
    writer.OutputToString(text);
    return text.c_str();
}

// Reads the member "v" of `json` into `value`.
template<class T>
void ReadJSON(const std::string& json, T& value)
{
    JSONRead reader(json.c_str(), 0);
    reader.Transfer(value, "v");
}

// Writes `stored` with its type tree and reads it into `target` through that tree, as a file of
// another layout is read; `damage`, when given, changes the bytes first. False when the read went
// past the bytes or a count did not fit.
template<class Stored, class Target>
bool SafeReadInto(Stored& stored, Target& target, const char* className, void (*damage)(dynamic_array<uint8_t>&) = nullptr)
{
    TypeTree tree;
    GenerateTypeTreeTransfer generate(tree, 0, &stored, sizeof(stored));
    generate.Transfer(stored, "Base");
    dynamic_array<uint8_t> bytes = WriteBinary(stored);
    if (damage)
        damage(bytes);

    SafeBinaryRead transfer;
    CachedReader& reader = transfer.Init(tree.Root(), 0, bytes.size(), 0, kMemDefault);
    ByteArrayCacheReader source(bytes);
    reader.InitRead(source, 0, bytes.size());
    if (transfer.BeginReadObject(className))
        target.Transfer(transfer);
    bool error = transfer.HasReadError();
    transfer.End();
    return !error;
}
