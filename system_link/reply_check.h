// The check every sender applies to a reply of the background process.
#pragma once

#include <cstdint>

#include "system_link/system_message.h"

namespace qarnix {

enum class ReplyCheck {
    Accepted,  // valid, with the expected id: take the payload
    WrongId,   // valid but another id: reported, caller's default applies
    Invalid,   // non-zero header or id 0: reported, caller's default applies
};

// Valid means messageId != 0 and header == 0. The two failures are framework error reports.
ReplyCheck CheckReply(const SystemMessage& reply, uint8_t expectedId);

inline constexpr const char* kReplyWrongIdText = "Message ID does not match payload";
inline constexpr const char* kReplyInvalidText = "\nInvalid message. SDK Version mismatch.";

}  // namespace qarnix
