/*
 * Converts the kit's binary documents to and from graph structures. ReadDocument checks the header
 * and then descends through graphs, inputs and outputs to nodes or shuffle channels, stopping at
 * the first value it refuses. Arrays come from the caller's arena, while strings stay as pointers
 * into the source bytes, so those bytes must outlive the document. WriteLinkedDocument emits the
 * linked form in the order the reader expects, so a change to one side needs the same change to
 * the other. A failed read can leave the document partly filled.
 */
#include "Modules/Substance/Kit/Internal/KitFormat.h"
#include <cmath>
#include <cstring>
#include "Runtime/Core/Utilities/BoundedByteReader.h"

namespace skit
{
namespace
{
// Smallest encodings, used to refuse counts that the bytes left cannot hold before allocating.
constexpr size_t kMinInputBytes = 4 + 4 + 5 + 16;
// UID, empty string (length and NUL), pixel format, mipmaps, kind, and the node or channel count.
// The two extra UIDs of linked outputs are left out, so the bound holds for both forms.
constexpr size_t kMinOutputBytes = 4 + 5 + 4 + 4 + 4 + 4;
constexpr size_t kMinGraphBytes = 5 + 4 + 4;
constexpr size_t kParamBytes = 4 + 16;
// The four one-byte header fields and three parameters of 20 bytes: 64 bytes a node.
constexpr size_t kNodeBytes = 4 + 3 * kParamBytes;
constexpr size_t kShuffleChannelBytes = 16;

using ByteReader = BoundedByteReader<false>;

// The kit's documents hold no NaN or infinity.
bool ReadFinite(ByteReader& reader, float& value)
{
    return reader.Read(value) && std::isfinite(value);
}

// A text stored as its length and its bytes, ending with a NUL inside the data.
bool ReadKitString(ByteReader& reader, const char*& text, uint32_t& length)
{
    // The length is compared with the bytes left before it is used as an index. Equality is
    // refused too, since the NUL needs a byte of its own: with 5 bytes left, the longest text is
    // 4.
    if (!reader.Read(length) || length >= reader.Left() || reader.Position()[length] != 0)
        return false;
    text = reinterpret_cast<const char*>(reader.Position());
    return reader.Skip(uint64_t(length) + 1);
}

bool ReadParam(ByteReader& reader, KitParam& param)
{
    if (!reader.Read(param.inputUid))
        return false;
    for (float& component : param.value)
        if (!ReadFinite(reader, component))
            return false;
    return true;
}

bool ReadNode(ByteReader& reader, uint32_t index, KitNode& node)
{
    if (!reader.Read(node.op) || !reader.Read(node.a) || !reader.Read(node.b) || !reader.Read(node.channel))
        return false;
    // Nodes read only earlier nodes, so a program is evaluated front to back without cycles.
    const bool readsA = node.op == kNodeBlend || node.op == kNodeLevels || node.op == kNodeChannelSelect || node.op == kNodeHeightToNormal;
    // An operand must name an earlier node, so node 0 cannot use an operation that reads one.
    // Operands that the operation does not read are not checked. The channel limit applies to
    // every node because the evaluator uses it as an index.
    if (node.op >= kNodeOpCount || node.channel > 3 || (readsA && node.a >= index) || (node.op == kNodeBlend && node.b >= index))
        return false;
    for (KitParam& param : node.params)
        if (!ReadParam(reader, param))
            return false;
    return true;
}

bool ReadProgram(ByteReader& reader, KitArena& arena, KitOutput& output)
{
    // An empty program is refused because the last node's image is the result, and kMaxNodes is
    // the size of the evaluator's image table.
    if (!reader.ReadCount(output.nodeCount, kNodeBytes) || output.nodeCount == 0 || output.nodeCount > kMaxNodes)
        return false;
    output.nodes = arena.AllocateArray<KitNode>(output.nodeCount);
    if (!output.nodes)
        return false;
    for (uint32_t i = 0; i < output.nodeCount; ++i)
        if (!ReadNode(reader, i, output.nodes[i]))
            return false;
    return true;
}

bool ReadShuffle(ByteReader& reader, KitOutput& output)
{
    SubstanceKitShuffleLayout& layout = output.shuffle;
    if (!reader.Read(layout.channelCount) || layout.channelCount == 0 || layout.channelCount > 4)
        return false;
    // Every element of the channel array is stored, whatever channelCount says, so the record has
    // a fixed length; WriteOutput does the same.
    for (SubstanceKitShuffleChannel& channel : layout.channels)
    {
        if (!reader.Read(channel.outputUid) || !reader.Read(channel.channel) || channel.channel > 3 || !ReadFinite(reader, channel.low) || !ReadFinite(reader, channel.high))
            return false;
    }
    return true;
}

bool ReadOutput(ByteReader& reader, KitArena& arena, bool linked, KitOutput& output)
{
    if (!reader.Read(output.uid) || !ReadKitString(reader, output.identifier, output.identifierLength) || !reader.Read(output.pixelFormat)
        || !reader.Read(output.mipmaps) || !reader.Read(output.kind))
        return false;
    // Packages do not store these two UIDs. The linker works them out while merging, and from then
    // on they travel with the output.
    if (linked && (!reader.Read(output.sizeUid) || !reader.Read(output.seedUid)))
        return false;
    if (output.uid == 0 || output.pixelFormat != 0)
        return false;
    // The kind decides what the rest of the record holds: 0 is a node program, 1 a shuffle of
    // other outputs.
    if (output.kind == 0)
        return ReadProgram(reader, arena, output);
    return output.kind == 1 && ReadShuffle(reader, output);
}

bool ReadInput(ByteReader& reader, KitInput& input)
{
    if (!reader.Read(input.uid) || !reader.Read(input.type) || !ReadKitString(reader, input.identifier, input.identifierLength))
        return false;
    for (float& component : input.defaultValue)
        if (!ReadFinite(reader, component))
            return false;
    const bool knownType = input.type <= kSubstanceKitInputString || (input.type >= kSubstanceKitInputInt2 && input.type <= kSubstanceKitInputInt4);
    // UID 0 is refused because a parameter uses it to say that it has no input.
    return input.uid != 0 && knownType;
}

bool ReadGraph(ByteReader& reader, KitArena& arena, bool linked, KitGraph& graph)
{
    if (!ReadKitString(reader, graph.name, graph.nameLength) || !reader.ReadCount(graph.inputCount, kMinInputBytes))
        return false;
    graph.inputs = arena.AllocateArray<KitInput>(graph.inputCount);
    // A graph without inputs is valid, so a null array counts as a failure only when there was
    // something to store.
    if (graph.inputCount && !graph.inputs)
        return false;
    for (uint32_t i = 0; i < graph.inputCount; ++i)
        if (!ReadInput(reader, graph.inputs[i]))
            return false;
    if (!reader.ReadCount(graph.outputCount, kMinOutputBytes))
        return false;
    graph.outputs = arena.AllocateArray<KitOutput>(graph.outputCount);
    if (graph.outputCount && !graph.outputs)
        return false;
    for (uint32_t i = 0; i < graph.outputCount; ++i)
        if (!ReadOutput(reader, arena, linked, graph.outputs[i]))
            return false;
    return true;
}

bool WriteParam(const KitParam& param, KitByteWriter& writer)
{
    writer.AppendU32(param.inputUid);
    for (float component : param.value)
        writer.AppendF32(component);
    return !writer.Failed();
}

// Mirrors ReadOutput for linked documents: both extra UIDs are always written, then either the
// shuffle or the nodes.
bool WriteOutput(const KitOutput& output, KitByteWriter& writer)
{
    writer.AppendU32(output.uid);
    writer.AppendString(output.identifier, output.identifierLength);
    writer.AppendU32(output.pixelFormat);
    writer.AppendU32(output.mipmaps);
    writer.AppendU32(output.kind);
    writer.AppendU32(output.sizeUid);
    writer.AppendU32(output.seedUid);
    if (output.kind == 1)
    {
        writer.AppendU32(output.shuffle.channelCount);
        for (const SubstanceKitShuffleChannel& channel : output.shuffle.channels)
        {
            writer.AppendU32(channel.outputUid);
            writer.AppendU32(channel.channel);
            writer.AppendF32(channel.low);
            writer.AppendF32(channel.high);
        }
        return !writer.Failed();
    }
    writer.AppendU32(output.nodeCount);
    for (uint32_t i = 0; i < output.nodeCount; ++i)
    {
        const KitNode& node = output.nodes[i];
        // Same byte order as ReadNode: operation, first operand, second operand, channel.
        const uint8_t header[4] = {node.op, node.a, node.b, node.channel};
        writer.Append(header, 4);
        for (const KitParam& param : node.params)
            WriteParam(param, writer);
    }
    return !writer.Failed();
}
} // namespace

// The magic selects the form: a linked document also carries its total size and exactly one graph,
// while a package may hold several graphs.
bool ReadDocument(const void* data, size_t size, uint32_t expectedMagic, KitArena& arena, KitDocument& document)
{
    if (!data)
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    ByteReader reader(bytes, bytes + size);
    uint32_t version = 0;
    if (!reader.Read(document.magic) || document.magic != expectedMagic || !reader.Read(version) || version != kFormatVersion)
        return false;
    uint32_t statedSize = 0;
    // The stated size must equal the size passed in, so a truncated or padded blob is refused
    // before its contents are read.
    if (expectedMagic == kLinkedMagic && (!reader.Read(statedSize) || statedSize != size))
        return false;
    if (!reader.ReadCount(document.graphCount, kMinGraphBytes) || document.graphCount == 0)
        return false;
    if (expectedMagic == kLinkedMagic && document.graphCount != 1)
        return false;
    document.graphs = arena.AllocateArray<KitGraph>(document.graphCount);
    if (!document.graphs)
        return false;
    for (uint32_t i = 0; i < document.graphCount; ++i)
        if (!ReadGraph(reader, arena, expectedMagic == kLinkedMagic, document.graphs[i]))
            return false;
    return true;
}

// The writer must be empty at the start, since the size is patched at a fixed position.
bool WriteLinkedDocument(const KitGraph& graph, KitByteWriter& writer)
{
    writer.AppendU32(kLinkedMagic);
    writer.AppendU32(kFormatVersion);
    writer.AppendU32(0);  // the size, known at the end
    // The graph count; ReadDocument accepts no other number in a linked document.
    writer.AppendU32(1);
    writer.AppendString(graph.name, graph.nameLength);
    writer.AppendU32(graph.inputCount);
    for (uint32_t i = 0; i < graph.inputCount; ++i)
    {
        const KitInput& input = graph.inputs[i];
        writer.AppendU32(input.uid);
        writer.AppendU32(input.type);
        writer.AppendString(input.identifier, input.identifierLength);
        for (float component : input.defaultValue)
            writer.AppendF32(component);
    }
    writer.AppendU32(graph.outputCount);
    for (uint32_t i = 0; i < graph.outputCount; ++i)
        WriteOutput(graph.outputs[i], writer);
    // The results of the WriteOutput calls are ignored above; the writer's failure state is asked
    // once here. The size field is 32 bits wide, so a larger blob is refused too.
    if (writer.Failed() || writer.Size() > UINT32_MAX)
        return false;
    // Offset 8 is the size field, after the 4-byte magic and the 4-byte version.
    writer.PatchU32(8, uint32_t(writer.Size()));
    return true;
}

// Linear search; returns null when no input has the UID. The pointer goes into the graph's own
// array.
const KitInput* FindInput(const KitGraph& graph, uint32_t uid)
{
    for (uint32_t i = 0; i < graph.inputCount; ++i)
        if (graph.inputs[i].uid == uid)
            return &graph.inputs[i];
    return nullptr;
}
} // namespace skit
