#include "headset_summary.h"

#include <algorithm>
#include <cstdio>

namespace demo {

using qarnix::framework::ScanoutEntry;
using qarnix::framework::ScanoutEventKind;

VBlankCount CountVBlanks(const std::vector<ScanoutEntry>& record) {
    auto isFlip = [](const ScanoutEntry& e) { return e.kind == ScanoutEventKind::VBlank && e.flipped; };
    const auto first = std::find_if(record.begin(), record.end(), isFlip);
    const auto last = std::find_if(record.rbegin(), record.rend(), isFlip);
    VBlankCount count;
    if (first == record.end()) return count;
    for (auto it = first; it != last.base(); ++it) {
        if (it->kind != ScanoutEventKind::VBlank) continue;
        ++count.total;
        if (!it->flipped) ++count.missed;
    }
    return count;
}

std::optional<double> MedianMotionToPhotonPeriods(const std::vector<ScanoutEntry>&, double) {
    // The scan-out record's pose stamps are in the tracking source's own clock, which the
    // vertical blanks' clock cannot be compared with.
    return std::nullopt;
}

std::string SummaryText(const HeadsetRunSummary& s) {
    char text[1024];
    char motion[64] = "not measured (no pose times in the scan-out record)";
    if (s.motionToPhotonPeriods) std::snprintf(motion, sizeof motion, "%.2f frame periods", *s.motionToPhotonPeriods);
    std::snprintf(text, sizeof text,
                  "run: %.1f s on the simulated headset, displays at %.0f Hz\n"
                  "frames presented: %d\n"
                  "missed client frames: %d\n"
                  "missed vertical blanks: %d of %d (both displays)\n"
                  "median motion-to-photon: %s\n",
                  s.seconds, s.refreshHz, s.framesPresented, s.missedClientFrames, s.vblanks.missed, s.vblanks.total,
                  motion);
    return text;
}

}  // namespace demo
