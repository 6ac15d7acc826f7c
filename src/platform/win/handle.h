// Windows handles kept as intptr_t in the platform's headers, and the system's error texts.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace grevik {

inline HANDLE AsHandle(std::intptr_t value) {
  return reinterpret_cast<HANDLE>(value);
}
// INVALID_HANDLE_VALUE becomes -1, the platform headers' "closed".
inline std::intptr_t FromHandle(HANDLE handle) {
  return reinterpret_cast<std::intptr_t>(handle);
}

// The system's message for an error code, without its line end.
std::string SystemErrorText(DWORD error);

}  // namespace grevik
