#pragma once
// The kit's stream interfaces. Every kit reader takes an IGeoInputStream; writers an IGeoStream.
// Read and Write answer the number of whole elements moved. A stream's ok flag goes false on a
// failed transfer and stays so; reaching the end of the data sets the end-of-data flag only.
#include <cstdint>
#include "External/GIKit/GeoBase.h"

namespace Geo
{
class IGeoInputStream
{
public:
    virtual ~IGeoInputStream() = default;
    virtual uint64_t Read(void* destination, uint64_t elementSize, uint64_t elementCount) = 0;
    // Reads one value of the given size; true when all of it arrived.
    virtual bool ReadValue(void* destination, uint64_t size) { return Read(destination, size, 1) == 1; }
    virtual uint64_t GetPosition() const = 0;
    virtual bool SetPosition(uint64_t position) = 0;
    virtual bool IsEof() const = 0;
    virtual bool IsOk() const = 0;
};

class IGeoStream : public IGeoInputStream
{
public:
    virtual uint64_t Write(const void* source, uint64_t elementSize, uint64_t elementCount) = 0;
};

// A stream over memory: reads a caller's bytes, or writes into a growable block of kit memory.
class GeoMemoryStream final : public IGeoStream
{
public:
    GeoMemoryStream() = default;
    // Reads the caller's bytes, which must outlive the stream; writes then fail.
    GeoMemoryStream(const void* data, uint64_t size);
    ~GeoMemoryStream() override;
    GeoMemoryStream(const GeoMemoryStream&) = delete;
    GeoMemoryStream& operator=(const GeoMemoryStream&) = delete;

    uint64_t Read(void* destination, uint64_t elementSize, uint64_t elementCount) override;
    uint64_t GetPosition() const override { return m_Position; }
    bool SetPosition(uint64_t position) override;
    bool IsEof() const override { return m_Eof; }
    bool IsOk() const override { return m_Ok; }
    uint64_t Write(const void* source, uint64_t elementSize, uint64_t elementCount) override;

    const uint8_t* Data() const { return m_Data; }
    uint64_t Size() const { return m_Size; }

private:
    bool Reserve(uint64_t size);

    const uint8_t* m_Data = nullptr;
    uint8_t* m_Owned = nullptr;
    uint64_t m_Size = 0;
    uint64_t m_Capacity = 0;
    uint64_t m_Position = 0;
    bool m_Ok = true;
    bool m_Eof = false;
};
}  // namespace Geo
