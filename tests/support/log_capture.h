// Collects the lines the library logs, through the logger singleton's line callback.
#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "qarnix/logger.h"
#include "qarnix/sdk.h"

namespace qarnix::test {

// The lines live in function-local statics, so every instance shares one list, and OnLine can be a
// plain function pointer.
class LogCapture {
public:
    LogCapture() {
        Clear();
        // Clearing first drops lines captured in earlier tests before new ones arrive.
        VRLogger()->SetLineCallback(&OnLine);
    }
    static void Clear() {
        std::lock_guard lock(Mutex());
        Lines().clear();
    }
    // True when a logged line contains "<category>: <text>".
    static bool Has(const std::string& category, const std::string& text) {
        // The "] " prefix anchors the category just after the bracketed level, as in "[ ERROR ]
        // Internal: ...".
        std::string needle = "] " + category + ": " + text;
        std::lock_guard lock(Mutex());
        return std::any_of(Lines().begin(), Lines().end(),
                           [&](const std::string& line) { return line.find(needle) != std::string::npos; });
    }
    static std::string All() {
        std::lock_guard lock(Mutex());
        std::string all;
        // Lines are joined without separators; a logged line carries its own trailing newline.
        for (const auto& line : Lines()) all += line;
        return all;
    }

private:
    // Called on whatever thread logs, so the append takes the same lock as the readers.
    static void OnLine(const char* line) {
        std::lock_guard lock(Mutex());
        Lines().emplace_back(line);
    }
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<std::string>& Lines() {
        static std::vector<std::string> lines;
        return lines;
    }
};

}  // namespace qarnix::test
