// Server-side encoding of OWL messages: headers, frames and the vocabulary texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "owl/item.h"
#include "owl/protocol.h"

namespace qarnix::owlsim {

// Name ids of the simulator's name table; 4, 5 and 6 are fixed by the transport.
enum NameId : uint16_t {
    kInternal = 0,
    kError = 1,
    kFatal = 2,
    kOptions = 3,
    kInitialize = OWL::kInitializeId,
    kDone = OWL::kDoneId,
    kStreaming = OWL::kStreamingId,
    kTimebase = 7,
    kFrequency = 8,
    kScale = 9,
    kPose = 10,
    kSystemPose = 11,
    kCreateTracker = 12,
    kDestroyTracker = 13,
    kAssignMarker = 14,
    kFilter = 15,
    kCameras = 16,
    kRigids = 17,
    kInputs = 18,
    kMarkers = 19,
    kFrame = 20,
    kDeviceInfo = 21,
    kWarning = 22,
};

// Permission level of the commands only a master may send.
inline constexpr uint32_t kMasterLevel = 3;

std::string TypeTableText();
std::string NameTableText();

using OWL::AppendMessage;
void AppendText(std::vector<uint8_t>& out, uint16_t id, const std::string& text, int64_t time = -1,
                uint8_t type = OWL::TypeId::Text);

// One frame: rigid records, optional input records, then the frame end, all with the frame's time.
void AppendFrame(std::vector<uint8_t>& out, int64_t time, const std::vector<OWL::Rigid>& rigids,
                 const std::vector<OWL::Input>& inputs);

}  // namespace qarnix::owlsim
