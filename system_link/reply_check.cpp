// Reply validation with its two framework reports.
#include "system_link/reply_check.h"

#include "framework/report.h"

namespace qarnix {

// The validity test runs first, so a reply with id 0 or a non-zero header is Invalid even when
// expectedId is 0. Each failure reports once.
ReplyCheck CheckReply(const SystemMessage& reply, uint8_t expectedId) {
    if (reply.messageId == MsgInvalid || reply.header != 0) {
        ReportError("%s", kReplyInvalidText);
        return ReplyCheck::Invalid;
    }
    if (reply.messageId != expectedId) {
        ReportError("%s", kReplyWrongIdText);
        return ReplyCheck::WrongId;
    }
    return ReplyCheck::Accepted;
}

}  // namespace qarnix
