// Payload decoding: every size comes from the network and is checked before use.
#include "owl/payload.h"

#include <cstring>
#include <string>

namespace OWL {
namespace {

// Needs a whole number of records: 12 bytes of int32 give 3 elements, 10 bytes give false. Records
// are copied in their in-memory layout.
template <class T>
bool DecodeArray(const uint8_t* data, size_t size, Value& out) {
    if (size % sizeof(T) != 0) return false;
    std::vector<T> records(size / sizeof(T));
    // An empty payload skips the copy and yields an empty array.
    if (size) std::memcpy(records.data(), data, size);
    out = std::move(records);
    return true;
}

// Reads one field when at least its size remains.
class Cursor {
public:
    // Reads advance through the buffer; a read that does not fit fails and moves nothing.
    Cursor(const uint8_t* data, size_t size) : data_(data), left_(size) {}
    template <class T>
    bool Read(T& v) {
        if (left_ < sizeof(T)) return false;
        std::memcpy(&v, data_, sizeof(T));
        data_ += sizeof(T);
        left_ -= sizeof(T);
        return true;
    }
    bool ReadBytes(size_t n, std::vector<uint8_t>& out) {
        if (n > left_) return false;
        out.assign(data_, data_ + n);
        data_ += n;
        left_ -= n;
        return true;
    }
    size_t left() const { return left_; }

private:
    const uint8_t* data_;
    size_t left_;
};

// Smallest encoded input record: hwId, flags, time and the byte count.
constexpr size_t kMinInputRecordSize = 8 + 8 + 8 + 4;

}  // namespace

// On any failure the output is left unchanged.
bool DecodeInputs(const uint8_t* data, size_t size, std::vector<Input>& out) {
    Cursor c(data, size);
    uint32_t count = 0;
    if (!c.Read(count)) return false;
    // The count is not trusted: never reserve more than the payload can hold.
    if (count > c.left() / kMinInputRecordSize) return false;
    std::vector<Input> inputs(count);
    for (auto& in : inputs) {
        uint32_t n = 0;
        // Each record's byte count is checked against what remains before it is read.
        if (!c.Read(in.hwId) || !c.Read(in.flags) || !c.Read(in.time) || !c.Read(n) || !c.ReadBytes(n, in.data))
            return false;
    }
    out = std::move(inputs);
    return true;
}

// Appends to the output without clearing it, writing each field in its in-memory size and byte
// order, so DecodeInputs reads back the same list.
void EncodeInputs(const std::vector<Input>& inputs, std::vector<uint8_t>& out) {
    auto put = [&out](const auto& v) {
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        out.insert(out.end(), p, p + sizeof(v));
    };
    put(uint32_t(inputs.size()));
    for (const auto& in : inputs) {
        put(in.hwId);
        put(in.flags);
        put(in.time);
        put(uint32_t(in.data.size()));
        out.insert(out.end(), in.data.begin(), in.data.end());
    }
}

bool DecodePayload(uint8_t type, const uint8_t* data, size_t size, Value& out) {
    switch (type) {
    case TypeId::Empty:
        out = std::monostate{};
        return true;
    case TypeId::Text:
    case TypeId::Error:
        // Text and errors take any size; zero bytes stay inside the string.
        out = std::string(reinterpret_cast<const char*>(data), size);
        return true;
    case TypeId::Int:
        return DecodeArray<int32_t>(data, size, out);
    case TypeId::Float:
        return DecodeArray<float>(data, size, out);
    case TypeId::Frame:
        // A Frame payload is ignored; its members come from the separate member messages.
        out = Frame{};
        return true;
    case TypeId::Cameras:
    case TypeId::Planes:
        // Cameras and planes share the 40-byte Camera record; peaks and markers share the 32-byte
        // raw record.
        return DecodeArray<Camera>(data, size, out);
    case TypeId::Peaks:
    case TypeId::Markers:
        return DecodeArray<Record32>(data, size, out);
    case TypeId::Rigids:
        return DecodeArray<Rigid>(data, size, out);
    case TypeId::Inputs: {
        std::vector<Input> inputs;
        if (!DecodeInputs(data, size, inputs)) return false;
        out = std::move(inputs);
        return true;
    }
    default:
        // Every other type, including the info types 135 to 138, is kept as raw bytes.
        out = Bytes(data, data + size);
        return true;
    }
}

}  // namespace OWL
