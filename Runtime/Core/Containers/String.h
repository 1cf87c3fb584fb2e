/*
 * Keeps text in one of three storages, inline, owned heap or external, and moves between them as
 * length and ownership require. Reads go straight to the characters, while growth goes through
 * Reserve, which allocates, copies what is to be kept and gives up the old buffer. Operations
 * whose source may lie in the string's own heap buffer build a temporary string first and take it
 * over with Steal. The capacity shares its bytes with the inline characters, so the order of
 * releasing, copying and setting fields matters in the private helpers.
 */
#pragma once
// The engine string: owned characters under a memory label. Texts of up to 15 characters live
// inline; longer ones in a heap buffer of length + 1 under the string's label. A string may
// also refer to external characters (heap pointer set, capacity 0): it is copied into owned
// storage before the first write, and copies of it share the external characters.
#include <cstddef>
#include <cstring>
#include <type_traits>
#include "Runtime/Memory/MemoryMacros.h"

namespace core
{
template<class CharT>
class basic_string
{
public:
    typedef CharT value_type;
    typedef size_t size_type;
    typedef CharT* iterator;
    typedef const CharT* const_iterator;
    static constexpr size_type npos = size_type(-1);
    // One place of the 16 bytes is kept for the terminator: 15 characters for char, 7 for a
    // two-byte CharT.
    static constexpr size_type kInlineCapacity = 16 / sizeof(CharT) - 1;

    // The members have no initialisers, so the constructors run InitEmpty before anything else:
    // assign, resize and Steal read or rely on m_Heap.
    explicit basic_string(MemLabelIdentifier label = kMemString) : m_Label(label) { InitEmpty(); }
    basic_string(const CharT* s, MemLabelIdentifier label = kMemString) : m_Label(label) { InitEmpty(); assign(s, Length(s)); }
    basic_string(const CharT* s, size_type n, MemLabelIdentifier label = kMemString) : m_Label(label) { InitEmpty(); assign(s, n); }
    basic_string(size_type n, CharT c, MemLabelIdentifier label = kMemString) : m_Label(label) { InitEmpty(); resize(n, c); }
    basic_string(const basic_string& other) : m_Label(other.m_Label) { InitEmpty(); CopyFrom(other); }
    // Unlike the plain copy constructor this one copies the characters even when other is
    // external, so the result does not depend on their lifetime.
    basic_string(const basic_string& other, MemLabelIdentifier label) : m_Label(label) { InitEmpty(); assign(other.data(), other.size()); }
    // A start beyond the end gives an empty string, and n is cut to what remains after pos. The
    // result owns its characters even when other is external.
    basic_string(const basic_string& other, size_type pos, size_type n = npos) : m_Label(other.m_Label)
    {
        InitEmpty();
        if (pos > other.size())
            pos = other.size();
        if (n > other.size() - pos)
            n = other.size() - pos;
        assign(other.data() + pos, n);
    }
    basic_string(basic_string&& other) noexcept : m_Label(other.m_Label) { InitEmpty(); Steal(other); }
    ~basic_string() { ReleaseHeap(); }

    // A string over characters it does not own; they must outlive every copy that shares them,
    // and c_str() needs them NUL-terminated at n.
    static basic_string create_external(const CharT* s, size_type n, MemLabelIdentifier label = kMemString)
    {
        basic_string r(label);
        // The const_cast only lets the pointer fit the member. Capacity 0 marks the characters as
        // not owned, so ReleaseHeap does not free them.
        r.m_Heap = const_cast<CharT*>(s);
        r.m_Size = n;
        r.m_Capacity = 0;
        return r;
    }

    basic_string& operator=(const basic_string& other)
    {
        if (this != &other)
        {
            // External text is shared, not copied, so this string then depends on the same outside
            // characters. Its own label stays and is used once the text is copied into owned
            // storage.
            if (other.is_external()) { ReleaseHeap(); InitEmpty(); CopyFrom(other); }
            else assign(other.data(), other.size());
        }
        return *this;
    }
    basic_string& operator=(basic_string&& other) noexcept
    {
        if (this != &other)
        {
            // An owned heap buffer under a different label is copied instead of taken, so this
            // string keeps its label and other keeps its text. In the remaining cases Steal also
            // takes over the label of other and leaves it empty.
            if (other.m_Label == m_Label || other.is_inline() || other.is_external())
            {
                // This must come first: InitEmpty clears the pointer and the bytes that hold the
                // capacity, and Steal replaces the label the buffer has to be freed under.
                ReleaseHeap();
                InitEmpty();
                Steal(other);
            }
            else
                assign(other.data(), other.size());
        }
        return *this;
    }
    basic_string& operator=(const CharT* s) { return assign(s, Length(s)); }

    basic_string& assign(const CharT* s, size_type n)
    {
        // Growing frees the old buffer before s is read, so a source inside it has to be copied
        // aside first.
        if (is_external() || (m_Heap && s >= m_Heap && s < m_Heap + m_Size))
        {
            // Source may alias our own storage: build aside, then take it over.
            basic_string tmp(s, n, m_Label);
            ReleaseHeap();
            InitEmpty();
            Steal(tmp);
            return *this;
        }
        // Storage that already holds n characters needs no call (the common case on reads).
        if (n > capacity() && !Reserve(n, false))
            return *this; // out of memory (reported by the manager): keep the old text
        CharT* d = mutable_data();
        // The test above covers heap text only; a source inside the inline characters can overlap
        // the target, hence memmove.
        memmove(d, s, n * sizeof(CharT));
        SetSize(n);
        return *this;
    }
    basic_string& assign(const basic_string& s) { return *this = s; }
    basic_string& assign(const CharT* s) { return assign(s, Length(s)); }

    basic_string& append(const CharT* s, size_type n)
    {
        if (n == 0)
            return *this;
        size_type old = m_Size;
        // Reserve would free the buffer s points into, so the piece is copied to a temporary and
        // appended from there.
        if (m_Heap && s >= m_Heap && s < m_Heap + m_Size)
        {
            basic_string tmp(s, n, m_Label);
            return append(tmp.data(), n);
        }
        if (!is_inline() || old + n > kInlineCapacity)
        {
            // Grow asks for at least twice the capacity, so repeated appends reallocate rarely.
            // Adding 6 characters to an inline text of 10 needs 16, more than 15, and reserves 30.
            // External text has capacity 0, so it gets just the needed length.
            if (old + n > capacity() || is_external())
                if (!Reserve(Grow(old + n), true))
                    return *this;
        }
        memcpy(mutable_data() + old, s, n * sizeof(CharT));
        SetSize(old + n);
        return *this;
    }
    basic_string& append(const CharT* s) { return append(s, Length(s)); }
    basic_string& append(const basic_string& s) { return append(s.data(), s.size()); }
    basic_string& append(size_type n, CharT c)
    {
        size_type old = m_Size;
        resize(old + n, c);
        return *this;
    }
    basic_string& operator+=(const basic_string& s) { return append(s.data(), s.size()); }
    basic_string& operator+=(const CharT* s) { return append(s, Length(s)); }
    basic_string& operator+=(CharT c) { push_back(c); return *this; }
    // c is a copy, so pushing one of the string's own characters works even when the buffer moves.
    void push_back(CharT c) { append(&c, 1); }
    void pop_back() { if (m_Size) SetSize(m_Size - 1); }

    const CharT* c_str() const { return m_Heap ? m_Heap : m_Inline; }
    const CharT* data() const { return c_str(); }
    // Writable characters; external text is copied into owned storage first.
    CharT* mutable_data() { if (is_external()) MakeOwned(); return m_Heap ? m_Heap : m_Inline; }
    size_type size() const { return m_Size; }
    size_type length() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    size_type capacity() const { return m_Heap ? m_Capacity : kInlineCapacity; }
    MemLabelIdentifier get_memory_label() const { return m_Label; }
    bool is_external() const { return m_Heap != nullptr && m_Capacity == 0; }
    bool is_inline() const { return m_Heap == nullptr; }
    bool owns_data() const { return !is_external(); }

    // Owned heap storage is kept for reuse; external characters are just let go and the string
    // becomes inline.
    void clear() { if (is_external()) { InitEmpty(); return; } SetSize(0); }
    bool reserve(size_type n) { return (n <= capacity() && !is_external()) || Reserve(n, true); }
    void resize(size_type n, CharT c = CharT())
    {
        size_type old = m_Size;
        // Growth reserves at least twice the old size: going from 20 to 21 characters in a full
        // buffer reserves 40, going from 20 to 100 reserves 100.
        if (n > capacity() || is_external())
            if (!Reserve(n > old ? (n > 2 * old ? n : 2 * old) : n, true))
                return;
        CharT* d = mutable_data();
        for (size_type i = old; i < n; ++i)
            d[i] = c;
        SetSize(n);
    }
    // Drops heap storage that is larger than the text needs.
    void shrink_to_fit() { if (!is_inline() && !is_external()) { basic_string tmp(data(), size(), m_Label); *this = std::move(tmp); } }

    // The non-const accessors use mutable_data, so even a read through them copies external text
    // first, and pointers taken earlier from c_str() then no longer refer to this string's
    // storage.
    CharT& operator[](size_type i) { return mutable_data()[i]; }
    const CharT& operator[](size_type i) const { return c_str()[i]; }
    CharT& back() { return mutable_data()[m_Size - 1]; }
    const CharT& back() const { return c_str()[m_Size - 1]; }
    CharT& front() { return mutable_data()[0]; }
    const CharT& front() const { return c_str()[0]; }
    iterator begin() { return mutable_data(); }
    iterator end() { return mutable_data() + m_Size; }
    const_iterator begin() const { return c_str(); }
    const_iterator end() const { return c_str() + m_Size; }

    size_type find(const CharT* s, size_type pos, size_type n) const
    {
        if (n == 0)
            return pos <= m_Size ? pos : npos;
        if (n > m_Size)
            return npos;
        const CharT* d = c_str();
        for (size_type i = pos; i + n <= m_Size; ++i)
            if (d[i] == s[0] && memcmp(d + i, s, n * sizeof(CharT)) == 0)
                return i;
        return npos;
    }
    size_type find(const CharT* s, size_type pos = 0) const { return find(s, pos, Length(s)); }
    size_type find(const basic_string& s, size_type pos = 0) const { return find(s.data(), pos, s.size()); }
    size_type find(CharT c, size_type pos = 0) const
    {
        const CharT* d = c_str();
        for (size_type i = pos; i < m_Size; ++i)
            if (d[i] == c)
                return i;
        return npos;
    }
    // First occurrence of the n characters at s (n >= 1) at or after start; npos when fewer than
    // n characters remain from start.
    size_type FindSubstring(const CharT* s, size_type start, size_type n) const
    {
        // Comparing the remainder avoids start + n, which could wrap for a huge start. With 5
        // characters, start 3 and n 3, only 2 remain and the answer is npos. An empty needle is
        // not found here, whereas find answers pos for one.
        if (start > m_Size || m_Size - start < n || n == 0)
            return npos;
        const CharT* d = c_str();
        for (size_type i = start; i + n <= m_Size; ++i)
            if (d[i] == s[0] && memcmp(d + i, s, n * sizeof(CharT)) == 0)
                return i;
        return npos;
    }
    size_type rfind(CharT c, size_type pos = npos) const
    {
        if (m_Size == 0)
            return npos;
        // pos is the last index looked at, cut to the last character. The empty case returned
        // above because m_Size - 1 would wrap.
        size_type i = pos >= m_Size ? m_Size - 1 : pos;
        const CharT* d = c_str();
        for (;; --i)
        {
            if (d[i] == c)
                return i;
            // The index is unsigned, so 0 has to be tested before the loop's decrement.
            if (i == 0)
                return npos;
        }
    }
    size_type rfind(const CharT* s, size_type pos = npos) const
    {
        size_type n = Length(s);
        if (n > m_Size)
            return npos;
        // The last place where n characters still fit; pos can only lower it. In "abcabc", "bc" is
        // found at 4, and with pos 3 at 1. An empty s matches at once, at the smaller of pos and
        // the size.
        size_type i = m_Size - n;
        if (pos < i)
            i = pos;
        const CharT* d = c_str();
        for (;; --i)
        {
            if (memcmp(d + i, s, n * sizeof(CharT)) == 0)
                return i;
            if (i == 0)
                return npos;
        }
    }
    size_type find_first_of(const CharT* set, size_type pos = 0) const
    {
        size_type n = Length(set);
        const CharT* d = c_str();
        for (size_type i = pos; i < m_Size; ++i)
            for (size_type k = 0; k < n; ++k)
                if (d[i] == set[k])
                    return i;
        return npos;
    }
    size_type find_last_of(const CharT* set, size_type pos = npos) const
    {
        if (m_Size == 0)
            return npos;
        size_type n = Length(set);
        const CharT* d = c_str();
        for (size_type i = pos >= m_Size ? m_Size - 1 : pos;; --i)
        {
            for (size_type k = 0; k < n; ++k)
                if (d[i] == set[k])
                    return i;
            if (i == 0)
                return npos;
        }
    }

    basic_string substr(size_type pos, size_type n = npos) const { return basic_string(*this, pos, n); }

    basic_string& erase(size_type pos, size_type n = npos)
    {
        if (pos >= m_Size)
            return *this;
        if (n > m_Size - pos)
            n = m_Size - pos;
        CharT* d = mutable_data();
        // Closes the gap by moving the tail down; the ranges may overlap. Erasing 2 characters at
        // 1 from "abcdef" moves the 3 characters "def" to 1 and leaves "adef".
        memmove(d + pos, d + pos + n, (m_Size - pos - n) * sizeof(CharT));
        SetSize(m_Size - n);
        return *this;
    }
    basic_string& insert(size_type pos, const CharT* s, size_type n) { return replace(pos, 0, s, n); }
    basic_string& insert(size_type pos, const CharT* s) { return replace(pos, 0, s, Length(s)); }
    // Builds the result in a separate string, so s may point into this one. Replacing 3 characters
    // at 2 of "abcdef" with "XY" reserves 6 - 3 + 2 = 5 and joins "ab", "XY" and "f". A pos past
    // the end appends, and count is cut to what is left. Pointers into the old text do not
    // survive.
    basic_string& replace(size_type pos, size_type count, const CharT* s, size_type n)
    {
        if (pos > m_Size)
            pos = m_Size;
        if (count > m_Size - pos)
            count = m_Size - pos;
        basic_string r(m_Label);
        r.reserve(m_Size - count + n);
        r.append(c_str(), pos);
        r.append(s, n);
        r.append(c_str() + pos + count, m_Size - pos - count);
        *this = std::move(r);
        return *this;
    }

    int compare(const CharT* s, size_type n) const
    {
        size_type m = m_Size < n ? m_Size : n;
        for (size_type i = 0; i < m; ++i)
        {
            // Characters compare as unsigned, so a char of 0xE9 sorts after 'z' (0x7A) even where
            // char is signed. When the common part is equal, the shorter text comes first.
            typedef std::make_unsigned_t<CharT> U;
            if (c_str()[i] != s[i])
                return U(c_str()[i]) < U(s[i]) ? -1 : 1;
        }
        return m_Size < n ? -1 : (m_Size > n ? 1 : 0);
    }
    int compare(const basic_string& s) const { return compare(s.data(), s.size()); }
    int compare(const CharT* s) const { return compare(s, Length(s)); }

private:
    static size_type Length(const CharT* s)
    {
        // A null pointer counts as empty text.
        if (s == nullptr)
            return 0;
        size_type n = 0;
        while (s[n])
            ++n;
        return n;
    }
    size_type Grow(size_type needed) const { size_type twice = 2 * capacity(); return needed > twice ? needed : twice; }
    // Frees nothing: an owned buffer must have been released or handed over before. Zeroing the
    // inline bytes also supplies the terminator.
    void InitEmpty()
    {
        m_Heap = nullptr;
        memset(m_Inline, 0, sizeof(m_Inline));
        m_Size = 0;
    }
    // Writes the terminator at n, so the storage needs n + 1 characters. The size of m_Inline and
    // the n + 1 allocated in Reserve allow for that.
    void SetSize(size_type n)
    {
        m_Size = n;
        (m_Heap ? m_Heap : m_Inline)[n] = CharT();
    }
    void ReleaseHeap()
    {
        // The capacity is only meaningful while m_Heap is set, so the pointer is tested first. The
        // size stays stale here; the callers that go on using the string run InitEmpty next.
        if (m_Heap && m_Capacity != 0)
            FreeMemory(m_Heap, m_Label);
        m_Heap = nullptr;
    }
    void CopyFrom(const basic_string& other)
    {
        if (other.is_external())
        {
            m_Heap = other.m_Heap;
            m_Capacity = 0;
            m_Size = other.m_Size;
        }
        else
            assign(other.data(), other.size());
    }
    // Needs a string fresh from InitEmpty: the inline branch leaves m_Heap as it is, and a buffer
    // still held would be lost. Afterwards other is emptied without freeing, since its buffer now
    // belongs here.
    void Steal(basic_string& other)
    {
        m_Label = other.m_Label;
        m_Size = other.m_Size;
        if (other.m_Heap)
        {
            m_Heap = other.m_Heap;
            m_Capacity = other.m_Capacity;
        }
        else
            memcpy(m_Inline, other.m_Inline, sizeof(m_Inline));
        other.InitEmpty();
    }
    void MakeOwned() { Reserve(m_Size, true); }
    // Ensures room for n characters plus the terminator in owned storage; false (nothing changed)
    // when memory could not be obtained.
    bool Reserve(size_type n, bool keep)
    {
        bool external = is_external();
        if (!external && n <= capacity())
            return true;
        if (n <= kInlineCapacity && external)
        {
            CharT tmp[kInlineCapacity + 1];
            size_type keepCount = keep ? (m_Size < n ? m_Size : n) : 0;
            memcpy(tmp, m_Heap, keepCount * sizeof(CharT));
            m_Heap = nullptr;
            memset(m_Inline, 0, sizeof(m_Inline));
            memcpy(m_Inline, tmp, keepCount * sizeof(CharT));
            m_Size = keepCount;
            return true;
        }
        if (n <= kInlineCapacity)
            return true;
        CharT* p = static_cast<CharT*>(AllocateMemory((n + 1) * sizeof(CharT), 16, m_Label, kAllocateOptionNone, __FILE__, __LINE__));
        size_type keepCount = keep ? m_Size : 0;
        if (p == nullptr)
            return false; // out-of-memory was reported by the manager
        // Must run before the old buffer is freed and before m_Capacity is set, because for inline
        // text that assignment overwrites the first characters.
        memcpy(p, c_str(), keepCount * sizeof(CharT));
        p[keepCount] = CharT();
        if (m_Heap && !external)
            FreeMemory(m_Heap, m_Label);
        m_Heap = p;
        m_Capacity = n;
        // Without keep the string is empty at this point, and assign sets the new size after
        // copying.
        m_Size = keepCount;
        return true;
    }

    CharT* m_Heap;
    // Which member is in use depends on m_Heap: null means inline characters, otherwise the
    // capacity. Reserve allocates only above kInlineCapacity, so an owned buffer never has
    // capacity 0 and that value is free to mark external text.
    union
    {
        size_type m_Capacity;
        CharT m_Inline[16 / sizeof(CharT)];
    };
    size_type m_Size;
    MemLabelIdentifier m_Label;
};

template<class C> inline bool operator==(const basic_string<C>& a, const basic_string<C>& b) { return a.size() == b.size() && memcmp(a.data(), b.data(), a.size() * sizeof(C)) == 0; }
template<class C> inline bool operator==(const basic_string<C>& a, const C* b) { return a.compare(b) == 0; }
template<class C> inline bool operator==(const C* a, const basic_string<C>& b) { return b.compare(a) == 0; }
template<class C> inline bool operator!=(const basic_string<C>& a, const basic_string<C>& b) { return !(a == b); }
template<class C> inline bool operator!=(const basic_string<C>& a, const C* b) { return !(a == b); }
template<class C> inline bool operator<(const basic_string<C>& a, const basic_string<C>& b) { return a.compare(b) < 0; }
// If a is external and b is empty, append returns at once and the result still shares the
// characters of a, which must then outlive it.
template<class C> inline basic_string<C> operator+(const basic_string<C>& a, const basic_string<C>& b) { basic_string<C> r(a); r.append(b); return r; }
template<class C> inline basic_string<C> operator+(const basic_string<C>& a, const C* b) { basic_string<C> r(a); r.append(b); return r; }
// A bare pointer carries no label, so the result takes the one of b.
template<class C> inline basic_string<C> operator+(const C* a, const basic_string<C>& b) { basic_string<C> r(a, b.get_memory_label()); r.append(b); return r; }
template<class C> inline basic_string<C> operator+(const basic_string<C>& a, C b) { basic_string<C> r(a); r.push_back(b); return r; }

typedef basic_string<char> string;
} // namespace core
