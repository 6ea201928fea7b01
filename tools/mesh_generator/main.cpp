// qarnix_mesh_generator: writes the SDK's distortion mesh files from the lens models.
//   qarnix_mesh_generator --model rev1|rev3 --out FILE [--version 0|1]
//                         [--first-ipd 56 --ipd-step 1 --ipd-count 19] [--ipd 63.5 (version 0)]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/mesh_generator/mesh_file_writer.h"

namespace {

// The defaults give 19 IPDs from 56 mm in 1 mm steps, that is 56 to 74 mm.
constexpr float kDefaultFirstIpdMm = 56.0f;
constexpr float kDefaultIpdStepMm = 1.0f;
constexpr int kDefaultIpdCount = 19;  // 56 … 74 mm
constexpr float kDefaultSingleIpdMm = 63.5f;

int Usage() {
    std::fprintf(stderr,
                 "usage: qarnix_mesh_generator --model rev1|rev3 --out FILE [--version 0|1]\n"
                 "       [--first-ipd MM] [--ipd-step MM] [--ipd-count N] [--ipd MM]\n");
    return 2;
}

}  // namespace

// Arguments are read as key and value pairs: a lone trailing argument is ignored and an unknown
// key prints the usage.
int main(int argc, char** argv) {
    using namespace qarnix::tools;
    const LensModel* lens = nullptr;
    std::string out;
    int version = 1, count = kDefaultIpdCount;
    float first = kDefaultFirstIpdMm, step = kDefaultIpdStepMm, single = kDefaultSingleIpdMm;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const char* value = argv[i + 1];
        if (key == "--model") lens = std::strcmp(value, "rev1") == 0 ? &kRev1Lens : std::strcmp(value, "rev3") == 0 ? &kRev3Lens : nullptr;
        else if (key == "--out") out = value;
        else if (key == "--version") version = std::atoi(value);
        else if (key == "--first-ipd") first = std::strtof(value, nullptr);
        else if (key == "--ipd-step") step = std::strtof(value, nullptr);
        else if (key == "--ipd-count") count = std::atoi(value);
        else if (key == "--ipd") single = std::strtof(value, nullptr);
        else return Usage();
    }
    // Bounding count to 0 … UINT16_MAX makes the uint16_t cast below exact.
    if (!lens || out.empty() || (version != 0 && version != 1) || count < 0 || count > UINT16_MAX) return Usage();
    // Version 0 writes the single --ipd mesh; version 1 writes the series of count IPDs from first
    // in steps of step.
    const bool written = version == 0 ? WriteMeshVersion0(out, *lens, single)
                                      : WriteMeshVersion1(out, *lens, first, step, static_cast<uint16_t>(count));
    if (!written) {
        std::fprintf(stderr, "qarnix_mesh_generator: could not write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
