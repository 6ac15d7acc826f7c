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

// A file time as nanoseconds since 1970, as the Linux build counts them (FILETIME counts 100 ns
// since 1601, which would not fit a long long in nanoseconds).
inline long long FileTimeNs(const FILETIME& t) {
  ULARGE_INTEGER value{};
  value.LowPart = t.dwLowDateTime;
  value.HighPart = t.dwHighDateTime;
  constexpr long long k1601To1970 = 116'444'736'000'000'000LL;
  return (static_cast<long long>(value.QuadPart) - k1601To1970) * 100;
}

// The system's message for an error code, without its line end.
std::string SystemErrorText(DWORD error);

}  // namespace grevik
