// Message encoding for the OWL server simulator.
#include "tools/owl_server_sim/messages.h"

#include "owl/payload.h"

namespace qarnix::owlsim {

// Sent to each client as text so it can map type ids to names.
std::string TypeTableText() {
    return "table=types 0=empty 1=text 2=int 3=float 127=error 128=frame 129=cameras 130=peaks 131=planes "
           "132=markers 133=rigids 134=inputs 135=markerinfo 136=trackerinfo 137=filterinfo 138=deviceinfo";
}

std::string NameTableText() {
    // Commands that need master permission carry ",0,3" after their name, for example
    // "8=frequency,0,3".
    const std::string master = ",0," + std::to_string(kMasterLevel);
    return "table=names 0=internal 1=error 2=fatal 3=options 4=initialize 5=done 6=streaming 7=timebase "
           "8=frequency" + master + " 9=scale 10=pose 11=systempose 12=createtracker" + master +
           " 13=destroytracker" + master + " 14=assignmarker" + master + " 15=filter" + master +
           " 16=cameras 17=rigids 18=inputs 19=markers 20=frame 21=deviceinfo 22=warning";
}

// Wraps AppendMessage for text payloads; the header's defaults are time -1 and the text type.
void AppendText(std::vector<uint8_t>& out, uint16_t id, const std::string& text, int64_t time, uint8_t type) {
    AppendMessage(out, id, type, time, text.data(), uint32_t(text.size()));
}

void AppendFrame(std::vector<uint8_t>& out, int64_t time, const std::vector<OWL::Rigid>& rigids,
                 const std::vector<OWL::Input>& inputs) {
    // A member id puts the frame's name id above kFrameIdShift and the member's own name id below,
    // marking the message as part of a frame.
    auto member = [](NameId id) { return uint16_t((kFrame << OWL::kFrameIdShift) | id); };
    std::vector<uint8_t> payload;
    OWL::AppendRecords(rigids, payload);
    // The rigids message is sent even when the list is empty, while inputs are sent only when
    // there are any. The payload-free frame end comes last.
    AppendMessage(out, member(kRigids), OWL::TypeId::Rigids, time, payload.data(), uint32_t(payload.size()));
    if (!inputs.empty()) {
        payload.clear();
        OWL::EncodeInputs(inputs, payload);
        AppendMessage(out, member(kInputs), OWL::TypeId::Inputs, time, payload.data(), uint32_t(payload.size()));
    }
    AppendMessage(out, kFrame, OWL::TypeId::Frame, time, nullptr, 0);
}

}  // namespace qarnix::owlsim
