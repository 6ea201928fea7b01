// Which Lighthouse runtime the source talks to: an installed one, else the built-in
// simulated runtime with its script.
#include "platform/lighthouse_runtime.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "platform/simulated_lighthouse_runtime.h"

namespace qarnix::platform {

namespace {

// A function-local static is constructed on its first call, and that construction is thread-safe,
// so the mutex exists before any caller locks it.
std::mutex& InstallMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Returns a reference so that InstallLighthouseRuntime can assign the pointer in place.
LighthouseRuntime*& Installed()
{
    static LighthouseRuntime* runtime = nullptr;
    return runtime;
}

// A script that cannot be read leaves a runtime that refuses to start, and says why once.
SimulatedLighthouseScript BuiltInScript()
{
    SimulatedLighthouseScript script;
    std::string text = DefaultLighthouseScriptText();
    std::string source = "built-in script";
    // A set, non-empty variable replaces the default script text with the file's contents.
    const char* path = std::getenv(kLighthouseScriptVariable);
    if (path && *path) {
        source = path;
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "Simulated Lighthouse runtime: cannot read %s\n", path);
            // An unreadable file returns a default script carrying only the init error.
            script.initError = kLighthouseInitNoRuntime;
            return script;
        }
        std::ostringstream content;
        content << file.rdbuf();
        text = content.str();
    }
    std::string error;
    if (!ParseLighthouseScript(text, script, error)) {
        std::fprintf(stderr, "Simulated Lighthouse runtime: %s: %s\n", source.c_str(), error.c_str());
        // Resetting the script throws away anything the failed parse had already filled in, so
        // only the init error remains.
        script = SimulatedLighthouseScript{};
        script.initError = kLighthouseInitNoRuntime;
    }
    return script;
}

LighthouseRuntime& BuiltInRuntime()
{
    // Built on the first call only, so the variable and the script file are read once; later
    // changes to them have no effect.
    static SimulatedLighthouseRuntime runtime(BuiltInScript());
    return runtime;
}

}  // namespace

LighthouseRuntime& LighthouseRuntimeInUse()
{
    {
        // The lock covers only the check. The built-in runtime is reached outside it, and its
        // static construction is thread-safe on its own.
        std::lock_guard lock(InstallMutex());
        // An installed runtime takes precedence on every call; installing null returns callers to
        // the built-in runtime.
        if (Installed()) return *Installed();
    }
    return BuiltInRuntime();
}

LighthouseRuntime* InstallLighthouseRuntime(LighthouseRuntime* runtime)
{
    std::lock_guard lock(InstallMutex());
    // The previous pointer is handed back so the caller can restore it. The pointer is stored as
    // is, not owned.
    LighthouseRuntime* previous = Installed();
    Installed() = runtime;
    return previous;
}

}  // namespace qarnix::platform
