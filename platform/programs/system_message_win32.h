// The system's words for a Windows error code, shared by the programs'
// platform files for Windows.
#pragma once

#include <windows.h>

#include <string>

namespace platform::programs {

// The system's words for an error code, without the line end; empty when the
// system has none.
std::string SystemMessage(DWORD code);

}  // namespace platform::programs
