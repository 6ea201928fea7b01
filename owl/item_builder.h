// Turns received messages into items: frame assembly by (frame id, time), payload
// decoding, the latest time seen and the streaming mode the server announces.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "owl/item.h"
#include "owl/protocol.h"

namespace OWL {

class ItemBuilder {
public:
    // Handles one message; completed items go to the queue. The payload holds header.size bytes.
    void build(const Header& header, const uint8_t* payload, std::deque<Item>& queue);

    int64_t latestTime() const { return latestTime_; }
    void resetLatestTime() { latestTime_ = -1; }
    // Discards a partly assembled frame.
    void resetFrame();

    // The streaming mode of the last announcement not yet taken.
    std::optional<int> takeStreamingMode() {
        auto m = streamingMode_;
        streamingMode_.reset();
        return m;
    }

private:
    void noteStreamingMode(const Header& header, const uint8_t* payload);

    Frame frame_;
    uint16_t frameId_ = 0;
    int64_t frameTime_ = -1;
    int64_t latestTime_ = -1;
    std::optional<int> streamingMode_;
};

}  // namespace OWL
