#include "Runtime/Transfer/SafeBinaryRead.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Transfer/CommonStrings.h"
#include "Runtime/Transfer/NameConversionRegistry.h"

static const int32_t kNoCachedElement = 0x7FFFFFFF;
static const size_t kReservedEntries = 64;

static inline bool NamesEqual(const char* a, const char* b)
{
    // Texts of the common-string table are unique, so equal pointers settle most comparisons;
    // names that differ mostly differ in their first character.
    return a == b || (a[0] == b[0] && strcmp(a, b) == 0);
}

// The node an iterator of the tree being read designates, and its texts. Every node a lookup
// meets comes from that tree, so the iterator's own checks and calls are left out.
static inline const TypeTreeNode& NodeOf(TypeTreeIterator it)
{
    return it.GetTree()->GetNodes().data()[it.GetIndex()];
}

static inline const char* NameOf(TypeTreeIterator it)
{
    return it.GetTree()->GetText(NodeOf(it).m_Name);
}

static inline const char* TypeOf(TypeTreeIterator it)
{
    return it.GetTree()->GetText(NodeOf(it).m_Type);
}

// The first child: the next node, when it lies one level deeper.
static inline TypeTreeIterator FirstChildOf(TypeTreeIterator it)
{
    const dynamic_array<TypeTreeNode>& nodes = it.GetTree()->GetNodes();
    uint32_t next = it.GetIndex() + 1;
    if (next < nodes.size() && nodes.data()[next].m_Depth == nodes.data()[it.GetIndex()].m_Depth + 1)
        return TypeTreeIterator(it.GetTree(), next);
    return TypeTreeIterator();
}

// A node whose data is not a fixed run of bytes: its size varies, or it or something below it
// aligns. A negative size other than -1 only comes from a damaged tree and is treated alike.
static inline bool IsVariableNode(const TypeTreeNode& node)
{
    return node.m_ByteSize < 0 || (node.m_MetaFlag & (kAlignBytesFlag | kAnyChildUsesAlignBytesFlag)) != 0;
}

static void ReverseBytes(void* data, uint64_t size)
{
    uint8_t* bytes = static_cast<uint8_t*>(data);
    for (uint64_t i = 0, j = size - 1; i < j; ++i, --j)
    {
        uint8_t t = bytes[i];
        bytes[i] = bytes[j];
        bytes[j] = t;
    }
}

static const uint32_t kNoSibling = 0xFFFFFFFF;

// The texts of an array's stored form as the common-string table holds them: the names of a
// tree that refers to the table then match by address.
static const char* const kArrayText = TypeTreeCommonStrings + CommonStringOffset("Array");
static const char* const kSizeText = TypeTreeCommonStrings + CommonStringOffset("size");
static const char* const kIntText = TypeTreeCommonStrings + CommonStringOffset("int");
static const char* const kDataText = TypeTreeCommonStrings + CommonStringOffset("data");
static_assert(CommonStringOffset("Array") != 0xFFFFFFFFu && CommonStringOffset("size") != 0xFFFFFFFFu
    && CommonStringOffset("data") != 0xFFFFFFFFu, "the array texts are common strings");

SafeBinaryRead::SafeBinaryRead()
    : m_NextSiblings(kMemTempAlloc), m_MinimumSizes(kMemTempAlloc), m_LayoutAnswers(kMemTempAlloc), m_Positions(kMemTempAlloc), m_Arrays(kMemTempAlloc)
{
    m_Positions.reserve(kReservedEntries);
    m_Arrays.reserve(kReservedEntries);
}

SafeBinaryRead::~SafeBinaryRead()
{
}

CachedReader& SafeBinaryRead::Init(TypeTreeIterator storedRoot, uint64_t position, uint64_t size, TransferInstructionFlags flags, MemLabelIdentifier label)
{
    m_Flags = flags;
    m_MemLabel = label;
    m_BasePosition = position;
    m_Size = size;
    m_OldBaseType = storedRoot;
    m_Positions.clear();
    m_Arrays.clear();
    m_FurthestRead = position;
    m_CountError = false;
    m_DidReadLastProperty = false;
    ResetTreeCaches(storedRoot);
    if (storedRoot)
        (void)PushEntry(storedRoot, storedRoot.GetType(), position);
    return m_Cache;
}

void SafeBinaryRead::ResetTreeCaches(TypeTreeIterator storedRoot)
{
    // The tree may have changed since an earlier Init, even at the same address.
    m_CachedTree = storedRoot.GetTree();
    size_t nodeCount = m_CachedTree != nullptr ? m_CachedTree->GetNodes().size() : 0;
    m_NextSiblings.clear();
    m_NextSiblings.resize_initialized(nodeCount, 0);
    m_MinimumSizes.clear();
    m_MinimumSizes.resize_initialized(nodeCount, 0);
    m_LayoutAnswers.clear();
}

inline TypeTreeIterator SafeBinaryRead::NextSibling(TypeTreeIterator node)
{
    uint32_t index = node.GetIndex();
    if (node.GetTree() == m_CachedTree && index < m_NextSiblings.size())
    {
        uint32_t cached = m_NextSiblings.data()[index];
        if (cached != 0)
            return cached == kNoSibling ? TypeTreeIterator() : TypeTreeIterator(m_CachedTree, cached - 1);
    }
    return FindNextSibling(node);
}

TypeTreeIterator SafeBinaryRead::FindNextSibling(TypeTreeIterator node)
{
    uint32_t index = node.GetIndex();
    TypeTreeIterator next = node.Next();
    if (node.GetTree() == m_CachedTree && index < m_NextSiblings.size())
        m_NextSiblings[index] = next ? next.GetIndex() + 1 : kNoSibling;
    return next;
}

bool SafeBinaryRead::BeginReadObject(const char* className)
{
    if (m_Positions.empty())
    {
        ErrorString("A safe read needs a stored type tree");
        return false;
    }
    if (!NamesEqual(m_OldBaseType.GetName(), "Base"))
        ErrorString("name != m_OldBaseType.Name()");
    m_Positions[0].expectedType = className;
    return true;
}

uint64_t SafeBinaryRead::End()
{
    m_Positions.clear();
    m_Arrays.clear();
    if (m_Cache.GetSource() != nullptr)
        m_Cache.End();
    return m_FurthestRead - m_BasePosition;
}

inline bool SafeBinaryRead::PushEntry(TypeTreeIterator node, const char* expectedType, uint64_t position)
{
    PositionEntry entry;
    entry.node = node;
    entry.expectedType = expectedType;
    entry.bytePosition = position;
    entry.version = 1;
    entry.cursorNode = FirstChildOf(node);
    entry.cursorPosition = position;
    const size_t before = m_Positions.size();
    m_Positions.push_back(entry);
    if (m_Positions.size() != before)
        return true;
    // A push the stack could not grow for would leave the next EndTransfer closing the parent.
    ReportOpenFieldsFailure(before + 1);
    return false;
}

void SafeBinaryRead::ReportOpenFieldsFailure(uint64_t depth)
{
    m_CountError = true;
    ErrorStringFormat("Could not open %llu nested fields while reading serialized data; the read fails.", (unsigned long long)depth);
}

// ---- Reading bytes ------------------------------------------------------------------------------

void SafeBinaryRead::ReadAt(uint64_t position, void* data, uint64_t size)
{
    uint64_t end = position + size;
    if (end < position)
        end = ~uint64_t(0);
    if (end > m_FurthestRead)
        m_FurthestRead = end;
    // Bytes inside the locked block are inside the range and the source: copied from there,
    // leaving the cursor after them as the positioned read below does.
    uint8_t* blockStart = m_Cache.GetBlockStart();
    uint64_t blockPosition = m_Cache.GetAbsolutePosition() - uint64_t(m_Cache.GetReadPointer() - blockStart);
    uint64_t blockBytes = uint64_t(m_Cache.GetBlockEnd() - blockStart);
    if (position >= blockPosition && position >= m_Cache.GetRangeStart() && end >= position && end - blockPosition <= blockBytes
        && m_Cache.GetSource() != nullptr && !m_Cache.IsOutOfBounds())
    {
        uint8_t* from = blockStart + (position - blockPosition);
        memcpy(data, from, size);
        m_Cache.SetReadPointer(from + size);
        return;
    }
    if (m_Cache.GetSource() == nullptr || m_Cache.IsOutOfBounds() || !m_Cache.CheckOutOfBounds(position, size))
    {
        memset(data, 0, size);
        return;
    }
    m_Cache.SetAbsolutePosition(position);
    m_Cache.ReadLarge(data, size);
}

int32_t SafeBinaryRead::ReadInt32At(uint64_t position)
{
    int32_t value = 0;
    ReadAt(position, &value, 4);
    if (HasFlag(kSwapEndianess))
        ReverseBytes(&value, 4);
    return value;
}

void SafeBinaryRead::ReadStoredValue(void* data, uint64_t size)
{
    if (m_Positions.empty())
    {
        memset(data, 0, size);
        return;
    }
    ReadAt(m_Positions.back().bytePosition, data, size);
    if (size > 1 && HasFlag(kSwapEndianess))
        ReverseBytes(data, size);
}

void SafeBinaryRead::ReadElementsAtCurrent(void* data, uint64_t count, uint64_t elementSize)
{
    ReadElementsAt(m_Positions.back().bytePosition, data, count, elementSize);
}

void SafeBinaryRead::ReadElementsAt(uint64_t position, void* data, uint64_t count, uint64_t elementSize)
{
    ReadAt(position, data, count * elementSize);
    if (elementSize > 1 && HasFlag(kSwapEndianess))
    {
        uint8_t* bytes = static_cast<uint8_t*>(data);
        for (uint64_t i = 0; i < count; ++i)
            ReverseBytes(bytes + i * elementSize, elementSize);
    }
}

TypeTreeIterator SafeBinaryRead::GetCurrentStoredNode() const
{
    return m_Positions.empty() ? TypeTreeIterator() : m_Positions.back().node;
}

bool SafeBinaryRead::CurrentNodeHasChild(const char* name)
{
    if (m_Positions.empty())
        return false;
    for (TypeTreeIterator child = FirstChildOf(m_Positions.back().node); child; child = NextSibling(child))
        if (NamesEqual(NameOf(child), name))
            return true;
    return false;
}

uint64_t SafeBinaryRead::GetCurrentPosition() const
{
    return m_Positions.empty() ? m_BasePosition : m_Positions.back().bytePosition;
}

uint64_t SafeBinaryRead::EndOfCurrentValue() const
{
    int32_t size = CurrentStoredByteSize();
    return GetCurrentPosition() + uint64_t(size > 0 ? size : 0);
}

int32_t SafeBinaryRead::CurrentStoredByteSize() const
{
    return m_Positions.empty() ? -1 : m_Positions.back().node.GetNode().m_ByteSize;
}

// ---- Skipping stored data -----------------------------------------------------------------------

// The fewest bytes a node's stored data can take: its size when fixed, the count alone for an
// array, the sum of its children otherwise. Counts are checked against it, so that a count can
// never promise more elements than the bytes left could hold.
uint64_t SafeBinaryRead::MinimumStoredSize(TypeTreeIterator node)
{
    const TypeTreeNode& stored = node.GetNode();
    if (stored.m_ByteSize >= 0 && (stored.m_MetaFlag & kAnyChildUsesAlignBytesFlag) == 0)
        return uint64_t(stored.m_ByteSize);
    if (stored.m_IsArray)
        return 4;
    uint32_t index = node.GetIndex();
    bool cached = node.GetTree() == m_CachedTree && index < m_MinimumSizes.size();
    if (cached && m_MinimumSizes[index] != 0)
        return m_MinimumSizes[index] - 1;
    // Saturates well below overflow: a damaged tree may add up many huge sizes.
    const uint64_t kLimit = uint64_t(1) << 48;
    uint64_t size = 0;
    for (TypeTreeIterator child = node.Children(); child && size < kLimit; child = NextSibling(child))
        size += MinimumStoredSize(child);
    size = size < kLimit ? size : kLimit;
    if (cached)
        m_MinimumSizes[index] = size + 1;
    return size;
}

void SafeBinaryRead::ReportFieldPastEnd(uint64_t position)
{
    if (m_CountError)
        return;
    m_CountError = true;
    uint64_t rangeEnd = m_BasePosition + m_Size;
    if (m_Cache.GetSource() != nullptr && !m_Cache.IsOutOfBounds())
        m_Cache.CheckOutOfBounds(position > rangeEnd ? position : rangeEnd, 1);
}

// `count` elements of at least `elementSize` bytes each (at least 1) must fit between
// `position` and the end of the object's range; otherwise the data is damaged.
bool SafeBinaryRead::CountFits(int64_t count, uint64_t elementSize, uint64_t position)
{
    uint64_t rangeEnd = m_BasePosition + m_Size;
    uint64_t left = position <= rangeEnd ? rangeEnd - position : 0;
    uint64_t minimum = elementSize != 0 ? elementSize : 1;
    if (count >= 0 && uint64_t(count) <= left / minimum)
        return true;
    m_CountError = true;
    // Reported the way the cached reader reports any position outside the range.
    if (m_Cache.GetSource() != nullptr && !m_Cache.IsOutOfBounds())
        m_Cache.CheckOutOfBounds(position, left + 1);
    return false;
}

inline bool SafeBinaryRead::SkipNode(TypeTreeIterator node, uint64_t& position)
{
    const TypeTreeNode& stored = NodeOf(node);
    if (stored.m_ByteSize < 0 || (stored.m_MetaFlag & kAnyChildUsesAlignBytesFlag) != 0)
        return SkipVariableNode(node, position);
    position += uint64_t(stored.m_ByteSize);
    if (stored.m_MetaFlag & kAlignBytesFlag)
        position = (position + 3) & ~uint64_t(3);
    return position <= m_BasePosition + m_Size;
}

bool SafeBinaryRead::SkipVariableNode(TypeTreeIterator node, uint64_t& position)
{
    const TypeTreeNode& stored = node.GetNode();
    uint32_t metaFlags = stored.m_MetaFlag;
    if (stored.m_IsArray)
    {
        int32_t count = ReadInt32At(position);
        position += 4;
        // Past a read error the count is a zero filler, not data: nothing behind it can be found.
        if (HasReadError())
            return false;
        TypeTreeIterator element = node.Children() ? NextSibling(node.Children()) : TypeTreeIterator();
        bool variable = !element || IsVariableNode(element.GetNode());
        uint64_t elementSize = element ? MinimumStoredSize(element) : 0;
        // A negative count is as damaged as one too large for the bytes left.
        if (!CountFits(count, elementSize, position))
            return false;
        if (count > 0 && element)
        {
            if (variable)
            {
                for (int32_t i = 0; i < count; ++i)
                {
                    uint64_t before = position;
                    if (!SkipNode(element, position))
                        return false;
                    // An element that takes no bytes reads no count either, so every further
                    // element takes none as well.
                    if (position == before)
                        break;
                }
            }
            else
                position += uint64_t(count) * elementSize;
        }
    }
    else
    {
        for (TypeTreeIterator child = node.Children(); child; child = NextSibling(child))
            if (!SkipNode(child, position))
                return false;
    }
    if (metaFlags & kAlignBytesFlag)
        position = (position + 3) & ~uint64_t(3);
    return position <= m_BasePosition + m_Size;
}

// Position of element k of the open array, walking over variable-size elements from the last
// element found (or from element 0 when going back).
bool SafeBinaryRead::FindElementPosition(TypeTreeIterator element, uint64_t firstPosition, uint64_t& position)
{
    ArrayEntry& array = m_Arrays.back();
    int32_t k = array.elementIndex;
    const TypeTreeNode& node = NodeOf(element);
    if (!IsVariableNode(node))
    {
        position = firstPosition + uint64_t(k) * uint64_t(node.m_ByteSize);
        return true;
    }
    return FindVariableElementPosition(element, firstPosition, position);
}

bool SafeBinaryRead::FindVariableElementPosition(TypeTreeIterator element, uint64_t firstPosition, uint64_t& position)
{
    ArrayEntry& array = m_Arrays.back();
    int32_t k = array.elementIndex;
    int32_t index = 0;
    uint64_t walk = firstPosition;
    if (array.cachedIndex <= k && array.cachedPosition >= 0)
    {
        index = array.cachedIndex;
        walk = uint64_t(array.cachedPosition);
    }
    for (; index < k; ++index)
        if (!SkipNode(element, walk))
            return false;
    array.cachedIndex = k;
    array.cachedPosition = int64_t(walk);
    position = walk;
    return true;
}

// ---- Stored data in the running layout ---------------------------------------------------------

bool SafeBinaryRead::StoredNodeHasLayout(TypeTreeIterator stored, void (*describe)(TypeTree& tree))
{
    if (!stored || stored.GetTree() != m_CachedTree)
        return false;
    for (const LayoutAnswer& answer : m_LayoutAnswers)
        if (answer.node == stored.GetIndex() && answer.describe == describe)
            return answer.matches;
    TypeTree expected(kMemTempAlloc);
    describe(expected);
    if (expected.GetNodes().empty())
        return false;
    // The roots differ in name only ("data" or a field name against "Base").
    TypeTreeIterator root = expected.Root();
    const TypeTreeNode& a = stored.GetNode();
    const TypeTreeNode& b = root.GetNode();
    bool matches = a.m_ByteSize == b.m_ByteSize && a.m_Version == b.m_Version && ((a.m_MetaFlag ^ b.m_MetaFlag) & kAlignBytesFlag) == 0
        && NamesEqual(stored.GetType(), root.GetType());
    TypeTreeIterator x = stored.Children();
    TypeTreeIterator y = root.Children();
    for (; matches && x && y; x = NextSibling(x), y = y.Next())
        matches = CompareTypeTrees(x, y);
    matches = matches && !x && !y;
    m_LayoutAnswers.push_back(LayoutAnswer{stored.GetIndex(), describe, matches});
    return matches;
}

void SafeBinaryRead::SetOpenArrayEnd(uint64_t end)
{
    if (end > m_FurthestRead)
        m_FurthestRead = end;
    // The entries: ..., the record holding the field, the field, its "Array".
    size_t count = m_Positions.size();
    if (count < 3 || m_Arrays.empty() || m_Arrays.back().positionIndex != count - 1)
        return;
    const PositionEntry& array = m_Positions[count - 1];
    const PositionEntry& field = m_Positions[count - 2];
    PositionEntry& parent = m_Positions[count - 3];
    // The same alignment steps a skip of the field would take.
    if (array.node.GetNode().m_MetaFlag & kAlignBytesFlag)
        end = (end + 3) & ~uint64_t(3);
    if (field.node.GetNode().m_MetaFlag & kAlignBytesFlag)
        end = (end + 3) & ~uint64_t(3);
    if (parent.cursorNode == field.node)
    {
        parent.cursorNode = NextSibling(field.node);
        parent.cursorPosition = end;
    }
}

// ---- Field lookup -------------------------------------------------------------------------------

int32_t SafeBinaryRead::BeginTransfer(const char* name, const char* typeName, ConversionFunction* conversion, bool ignoreTypeName)
{
    if (conversion != nullptr)
        *conversion = nullptr;
    m_DidReadLastProperty = false;
    if (m_Positions.empty())
    {
        // The root: opened by Init, or here again after End.
        if (!m_OldBaseType)
            return kFieldNotStored;
        if (!NamesEqual(name, m_OldBaseType.GetName()))
            ErrorString("name != m_OldBaseType.Name()");
        return PushEntry(m_OldBaseType, typeName, m_BasePosition) ? kFieldVariable : kFieldNotStored;
    }

    size_t parentIndex = m_Positions.size() - 1;
    TypeTreeIterator match;
    uint64_t position = 0;
    {
        // In stored order: start at the previous match, exact names only.
        PositionEntry& parent = m_Positions[parentIndex];
        uint64_t walk = parent.cursorPosition;
        for (TypeTreeIterator child = parent.cursorNode; child; child = NextSibling(child))
        {
            if (NamesEqual(NameOf(child), name))
            {
                match = child;
                position = walk;
                break;
            }
            if (!SkipNode(child, walk))
                break;
        }
    }
    if (!match && !FindFieldFromFirst(parentIndex, name, match, position))
        return kFieldNotStored;

    PositionEntry& parent = m_Positions[parentIndex];
    parent.cursorNode = match;
    parent.cursorPosition = position;

    // An element of an open array: every lookup finds "data" at element 0; the element's own
    // position comes from its index.
    bool isElement = !m_Arrays.empty() && m_Arrays.back().positionIndex == parentIndex && NodeOf(parent.node).m_IsArray
        && match != FirstChildOf(parent.node);
    if (isElement)
    {
        uint64_t elementPosition = position;
        bool found = FindElementPosition(match, position, elementPosition);
        ++m_Arrays.back().elementIndex;
        if (!found)
            return kFieldNotStored;
        position = elementPosition;
    }

    if (!PushEntry(match, typeName, position))
        return kFieldNotStored;
    if (ignoreTypeName || NamesEqual(TypeOf(match), typeName))
        return IsVariableNode(NodeOf(match)) ? kFieldVariable : kFieldFixedSize;
    if (conversion != nullptr)
        *conversion = FindStoredValueConversion(match.GetType(), typeName);
    return kFieldOtherType;
}

// Out of order, or under an old name: every child from the first.
bool SafeBinaryRead::FindFieldFromFirst(size_t parentIndex, const char* name, TypeTreeIterator& match, uint64_t& position)
{
    PositionEntry& parent = m_Positions[parentIndex];
    AllowedOldNames oldNames = FindAllowedOldNames(parent.expectedType, name);
    uint64_t walk = parent.bytePosition;
    for (TypeTreeIterator child = parent.node.Children(); child; child = NextSibling(child))
    {
        const char* childName = child.GetName();
        if (NamesEqual(childName, name) || oldNames.Contains(childName))
        {
            match = child;
            position = walk;
            return true;
        }
        if (!SkipNode(child, walk))
        {
            // A field the stored tree has but the bytes do not reach: the data was cut short.
            for (TypeTreeIterator later = NextSibling(child); later; later = NextSibling(later))
                if (NamesEqual(later.GetName(), name) || oldNames.Contains(later.GetName()))
                    ReportFieldPastEnd(walk);
            return false;
        }
    }
    return false;
}

// The steps BeginArrayTransfer, the count check and the lookup of the first "data" element take
// on this stored form, without the entries they push: "size" is found first at the field's
// position and "data" right after its 4 bytes.
bool SafeBinaryRead::BeginPlainArray(const char* elementType, uint64_t elementSize, int32_t& count)
{
    if (m_Positions.empty())
        return false;
    const PositionEntry& field = m_Positions.back();
    TypeTreeIterator array = FirstChildOf(field.node);
    if (!array || field.cursorNode != array || !NamesEqual(NameOf(array), kArrayText))
        return false;
    TypeTreeIterator size = FirstChildOf(array);
    if (!size || !NamesEqual(NameOf(size), kSizeText) || !NamesEqual(TypeOf(size), kIntText))
        return false;
    const TypeTreeNode& sizeNode = NodeOf(size);
    if (IsVariableNode(sizeNode) || sizeNode.m_ByteSize != 4)
        return false;
    TypeTreeIterator element = NextSibling(size);
    if (!element || !NamesEqual(NameOf(element), kDataText) || !NamesEqual(TypeOf(element), elementType))
        return false;
    const TypeTreeNode& elementNode = NodeOf(element);
    if (IsVariableNode(elementNode) || uint64_t(elementNode.m_ByteSize) != elementSize)
        return false;
    uint64_t position = field.cursorPosition;
    uint64_t elementsStart = position + 4;
    // Where skipping "size" would leave the range, the lookup of "data" takes the general path.
    if (elementsStart > m_BasePosition + m_Size)
        return false;
    int32_t stored = ReadInt32At(position);
    count = CountFits(stored, elementSize, elementsStart) ? stored : 0;
    m_PlainElementsPosition = elementsStart;
    return true;
}

void SafeBinaryRead::ReadPlainArrayElements(void* data, uint64_t count, uint64_t elementSize)
{
    ReadElementsAt(m_PlainElementsPosition, data, count, elementSize);
}

void SafeBinaryRead::EndTransfer()
{
    if (!m_Positions.empty())
        m_Positions.pop_back();
    m_DidReadLastProperty = true;
}

bool SafeBinaryRead::BeginArrayTransfer(const char* name, const char* typeName, int32_t& count, uint64_t elementFloor)
{
    if (BeginTransfer(name, typeName, nullptr, false) == kFieldNotStored)
        return false;
    ConversionFunction conversion = nullptr;
    int32_t result = BeginTransfer("size", "int", &conversion, false);
    if (result != kFieldNotStored)
    {
        int32_t stored = count;
        if (result == kFieldOtherType)
        {
            if (conversion != nullptr)
                conversion(&stored, *this);
        }
        else
            ReadStoredValue(&stored, 4);
        // The elements follow the count; each takes at least its stored size (1 when it varies).
        uint64_t elementsStart = EndOfCurrentValue();
        TypeTreeIterator element = NextSibling(m_Positions.back().node);
        uint64_t elementSize = element ? MinimumStoredSize(element) : 0;
        if (elementSize < elementFloor)
            elementSize = elementFloor;
        count = CountFits(stored, elementSize, elementsStart) ? stored : 0;
        EndTransfer();
    }
    ArrayEntry array;
    array.elementIndex = 0;
    array.cachedIndex = kNoCachedElement;
    array.cachedPosition = -1;
    array.positionIndex = m_Positions.size() - 1;
    const size_t arrays = m_Arrays.size();
    m_Arrays.push_back(array);
    if (m_Arrays.size() == arrays)
    {
        ReportOpenFieldsFailure(m_Positions.size());
        EndTransfer();
        return false;
    }
    return true;
}

void SafeBinaryRead::EndArrayTransfer()
{
    if (!m_Arrays.empty())
        m_Arrays.pop_back();
    EndTransfer();
}

void SafeBinaryRead::SetCurrentTypeName(const char* typeName)
{
    if (!m_Positions.empty())
        m_Positions.back().expectedType = typeName;
}

// ---- Versions -----------------------------------------------------------------------------------

static int32_t StoredVersion(TypeTreeIterator node)
{
    return int32_t(int16_t(node.GetNode().m_Version));
}

void SafeBinaryRead::SetVersion(int version)
{
    if (!m_Positions.empty())
        m_Positions.back().version = version;
}

bool SafeBinaryRead::IsCurrentVersion() const
{
    return !m_Positions.empty() && StoredVersion(m_Positions.back().node) == m_Positions.back().version;
}

bool SafeBinaryRead::IsOldVersion(int version) const
{
    return !m_Positions.empty() && StoredVersion(m_Positions.back().node) == version;
}

bool SafeBinaryRead::IsVersionSmallerOrEqual(int version) const
{
    return !m_Positions.empty() && StoredVersion(m_Positions.back().node) <= version;
}

// ---- References, blobs --------------------------------------------------------------------------

void SafeBinaryRead::TransferPPtrInstanceID(InstanceID& id)
{
    LocalSerializedObjectIdentifier reference;
    reference.fileID = 0;
    reference.pathID = 0;
    Transfer(reference.fileID, "m_FileID");
    Transfer(reference.pathID, "m_PathID");
    if (NeedsInstanceIDRemapping())
        FileIDAndPathIDToInstanceID(reference, id);
    else
        id = reference.fileID;
}

void SafeBinaryRead::TransferTypeless(uint32_t* byteCount, const char* name, TransferMetaFlags metaFlags)
{
    *byteCount = 0;
    int32_t result = BeginTransfer(name, "TypelessData", nullptr, false);
    if (result == kFieldNotStored)
        return;
    if (result != kFieldOtherType)
    {
        ConversionFunction conversion = nullptr;
        int32_t sizeResult = BeginTransfer("size", "int", &conversion, false);
        if (sizeResult != kFieldNotStored)
        {
            uint32_t stored = 0;
            if (sizeResult == kFieldOtherType)
            {
                if (conversion != nullptr)
                    conversion(&stored, *this);
            }
            else
                ReadStoredValue(&stored, 4);
            // The bytes follow the stored count.
            m_TypelessPosition = EndOfCurrentValue();
            if (CountFits(int64_t(stored), 1, m_TypelessPosition))
                *byteCount = stored;
            EndTransfer();
        }
    }
    EndTransfer();
}

void SafeBinaryRead::TransferTypelessData(uint32_t byteCount, void* data, TransferMetaFlags metaFlags)
{
    if (byteCount != 0 && data != nullptr)
        ReadAt(m_TypelessPosition, data, byteCount);
}

void SafeBinaryRead::ReportAllocationFailure(uint64_t bytes)
{
    m_CountError = true;
    ErrorStringFormat("Could not allocate %llu bytes while reading serialized data.", (unsigned long long)bytes);
}
