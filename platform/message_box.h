// The "message box" of this port: one line on standard error, no GUI dependency.
#pragma once

namespace qarnix::platform {

enum class MessageBoxIcon { Error, Warning, Info };

void ShowMessageBox(const char* text, const char* caption, MessageBoxIcon icon);

}  // namespace qarnix::platform
