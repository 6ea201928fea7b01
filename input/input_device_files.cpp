// The exported functions on input device description files.
#include <string>

#include "input/description_file.h"
#include "input/device_description.h"
#include "input/input_texts.h"
#include "input/user_input_service.h"
#include "qarnix/user_input.h"

namespace qarnix {

bool AddInputDeviceFromFile(const char* path, uint32_t& deviceId) {
    try {
        IVRUserInput* service = UserInputService();
        if (service == nullptr) return false;
        return AddInputDeviceFromFileTo(*service, path, deviceId) == VRUserInputError_None;
    } catch (...) {
        return false;
    }
}

bool IsInputDevice(const char* path, ETrackingSystem& system) {
    try {
        const auto file = ResolveDescriptionPath(path, input_texts::kIsInputDevice);
        if (!file) return false;
        const auto text = ReadDescriptionFile(*file, nullptr);
        if (!text) return false;
        // Probing a file that is no description is not an error worth a log line.
        const InputDescription description = ParseInputDescription(*text, *file, nullptr);
        if (description.result != VRUserInputError_None) return false;
        system = description.system;
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace qarnix
