/*
 * Turns the displays' scan-out records and the run's counts into the figures of the headset
 * summary and into its text. CountVBlanks and MedianMotionToPhotonPeriods each read a single
 * display's record independently. RunHeadsetStep adds their results into a HeadsetRunSummary,
 * which SummaryText formats.
 */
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
    // Without any flipped blank both counts stay zero; the reverse search would then find nothing
    // too, so checking first alone is enough.
    if (first == record.end()) return count;
    // last.base() points one past the last flipped blank, so the range includes it. For example,
    // flipped, missed, flipped, missed gives total 3 and missed 1, because the trailing missed
    // blank lies outside the range.
    for (auto it = first; it != last.base(); ++it) {
        if (it->kind != ScanoutEventKind::VBlank) continue;
        ++count.total;
        if (!it->flipped) ++count.missed;
    }
    return count;
}

std::optional<double> MedianMotionToPhotonPeriods(const std::vector<ScanoutEntry>& record, double refreshHz,
                                                  const PoseClock& clock) {
    constexpr double kNsPerSecond = 1e9;
    // The negated comparison also rejects NaN, as well as zero and negative rates, before
    // dividing.
    if (!(refreshHz > 0.0)) return std::nullopt;
    const double periodNs = kNsPerSecond / refreshHz;
    std::vector<double> periods;
    for (const ScanoutEntry& entry : record) {
        if (entry.kind != ScanoutEventKind::VBlank || entry.presentSequence == 0) continue;
        // Stamps no greater than the horizon are skipped, which also keeps the unsigned
        // subtraction below from wrapping around.
        if (entry.latchedPoseStamp <= clock.latchHorizonMs) continue;  // nothing latched
        // The sample behind the stamp (the middle of its millisecond), on the platform clock.
        const double sampleUs = double(clock.originHostUs) +
                                double(entry.latchedPoseStamp - clock.latchHorizonMs) * 1000.0 + 500.0 -
                                double(clock.originSensorUs);
        // The photons: the middle of the scan-out after the vertical blank.
        const double photonNs = double(entry.timeTicks) + periodNs / 2.0;
        // At 2 Hz the period is 5e8 ns. A sample at 1,000,000 us (1e9 ns) and a blank at 1.25e9
        // ticks put the photons at 1.5e9 ns, giving (1.5e9 - 1e9) / 5e8 = 1.0 period.
        periods.push_back((photonNs - sampleUs * 1000.0) / periodNs);
    }
    if (periods.empty()) return std::nullopt;
    std::sort(periods.begin(), periods.end());
    // For an even count this takes the upper of the two middle values rather than averaging them:
    // with four periods it returns the third smallest.
    return periods[periods.size() / 2];
}

std::string SummaryText(const HeadsetRunSummary& s) {
    char text[1024];
    // Keeps this default text when no period was measured.
    char motion[64] = "not measured (no frame was late-latched)";
    if (s.motionToPhotonPeriods) std::snprintf(motion, sizeof motion, "%.2f frame periods", *s.motionToPhotonPeriods);
    // snprintf truncates to the 1024-byte buffer rather than writing past it.
    std::snprintf(text, sizeof text,
                  "run: %.1f s on the simulated headset, displays at %.0f Hz\n"
                  "frames presented: %d\n"
                  "missed client frames: %d\n"
                  "missed vertical blanks: %d of %d (both displays)\n"
                  "median motion-to-photon: %s\n"
                  "overlay panel: %s\n"
                  "hardware model: %s\n",
                  s.seconds, s.refreshHz, s.framesPresented, s.missedClientFrames, s.vblanks.missed, s.vblanks.total,
                  motion, s.overlayPlaced ? "placed" : "NOT placed", s.hardwareModelLoaded ? "loaded" : "NOT loaded");
    return text;
}

}  // namespace demo
