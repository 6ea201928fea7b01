// Decoding of message payloads by type id, and the matching encoders a server uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "owl/item.h"

namespace OWL {

// Decodes a payload of the given type. False when the payload is malformed: a record
// list that is not a whole number of records, or an input list that runs past its end.
bool DecodePayload(uint8_t type, const uint8_t* data, size_t size, Value& out);

// The input list layout: uint32 count, then per record hwId, flags, time, uint32 n, n bytes.
bool DecodeInputs(const uint8_t* data, size_t size, std::vector<Input>& out);
void EncodeInputs(const std::vector<Input>& inputs, std::vector<uint8_t>& out);

template <class T>
void AppendRecords(const std::vector<T>& records, std::vector<uint8_t>& out) {
    const auto* p = reinterpret_cast<const uint8_t*>(records.data());
    out.insert(out.end(), p, p + records.size() * sizeof(T));
}

}  // namespace OWL
