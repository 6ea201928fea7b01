// LoadSettingsFromFile and DumpSettingsToFile: settings stores to and from files, and their text.
#include <string>

#include "qarnix/settings.h"
#include "settings/file_system_utils.h"
#include "settings/settings_dump.h"

namespace qarnix {

// Reads the whole file and hands its text to the store's LoadJson, whose result is returned
// unchanged. A null settings pointer or null path gives InvalidParameters, and a file that cannot
// be read gives File.
EVRSettingsError LoadSettingsFromFile(IVRSettings* settings, const char* path) {
    try {
        if (settings == nullptr) return VRSettingsError_InvalidParameters;
        std::string text;
        switch (FileSystemUtils::LoadFileAsString(path, text)) {
            case FileSystemUtils::FileResult_Ok:
                return settings->LoadJson(text.c_str());
            case FileSystemUtils::FileResult_NullPath:
                return VRSettingsError_InvalidParameters;
            default:
                return VRSettingsError_File;
        }
    } catch (...) {
        // An exception here, such as an allocation failure while reading a large file, becomes
        // Memory so that nothing crosses the library boundary.
        return VRSettingsError_Memory;
    }
}

EVRSettingsError DumpSettingsText(IVRSettings* settings, std::string* text) {
    if (settings == nullptr) return VRSettingsError_InvalidParameters;
    uint64_t size = 0;
    // A null buffer asks only for the size, which includes the terminator; results 0 and 1 both
    // count as success.
    EVRSettingsError result = settings->Dump(nullptr, &size);
    if (result > 1) return result;
    if (size == 0) return VRSettingsError_Memory;
    text->assign(size, '\0');
    result = settings->Dump(text->data(), nullptr);
    if (result > 1) return result;
    // For example, "{}" is reported as size 3, so the text keeps 2 characters.
    text->resize(size - 1);  // the terminator is not part of the document
    return VRSettingsError_None;
}

EVRSettingsError DumpSettingsToFile(IVRSettings* settings, const char* path) {
    try {
        std::string text;
        // Dump errors pass through unchanged; only a failed write becomes File.
        if (EVRSettingsError result = DumpSettingsText(settings, &text); result != VRSettingsError_None) return result;
        return FileSystemUtils::SaveStringAsFile(path, text) == FileSystemUtils::FileResult_Ok ? VRSettingsError_None
                                                                                               : VRSettingsError_File;
    } catch (...) {
        return VRSettingsError_Memory;
    }
}

}  // namespace qarnix
