// Collects the log lines written while a test runs, through a real logger.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/logger_impl.h"

namespace qarnix::test {

// Each instance owns a VRLoggerImpl and routes its lines into one static list shared by all
// instances; constructing one clears that list, and destroying one detaches its callback.
class LogCapture {
public:
    LogCapture() {
        Lines().clear();
        logger_.SetLineCallback(&OnLine);
    }
    ~LogCapture() { logger_.SetLineCallback(nullptr); }

    // True when a line has this level text (" ERROR ", "WARNING", " INFO  "),
    // category and message.
    bool Has(const std::string& level, const std::string& category, const std::string& message) const {
        // Suffix match, so whatever prefix the logger writes before the level is ignored.
        const std::string tail = "[" + level + "] " + category + ": " + message + "\n";
        std::lock_guard<std::mutex> lock(Mutex());
        for (const std::string& line : Lines()) {
            if (line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
                return true;
        }
        return false;
    }
    size_t Count() const {
        std::lock_guard<std::mutex> lock(Mutex());
        return Lines().size();
    }
    std::string All() const {
        std::lock_guard<std::mutex> lock(Mutex());
        std::string all;
        for (const std::string& line : Lines()) all += line;
        return all;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(Mutex());
        Lines().clear();
    }

private:
    // Function-local statics let OnLine, a plain function pointer with no instance, reach the list
    // and its mutex.
    static std::vector<std::string>& Lines() {
        static std::vector<std::string> lines;
        return lines;
    }
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
    static void OnLine(const char* line) {
        std::lock_guard<std::mutex> lock(Mutex());
        Lines().emplace_back(line);
    }

    VRLoggerImpl logger_;
};

}  // namespace qarnix::test
