// Message boxes become single lines on standard error.
#include "platform/message_box.h"

#include <cstdio>
#include <string>

namespace qarnix::platform {

void ShowMessageBox(const char* text, const char* caption, MessageBoxIcon) {
    // Line breaks inside the text would split the "box" over several lines.
    std::string line = caption ? caption : "";
    line += ": ";
    for (const char* p = text ? text : ""; *p; ++p) line += (*p == '\n') ? ' ' : *p;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace qarnix::platform
