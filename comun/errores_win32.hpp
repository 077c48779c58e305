#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace comun {

// The error of a failed Windows call as an HRESULT.
using CodigoDeWindows = std::uint32_t;

// HRESULT_FROM_WIN32: zero or negative (as a signed 32-bit number) stays; a positive value becomes
// 0x80070000 with its low 16 bits.
constexpr CodigoDeWindows hresult_de_win32(std::uint32_t error) {
    if (static_cast<std::int32_t>(error) <= 0) {
        return error;
    }
    return 0x80070000u | (error & 0xFFFFu);
}

// The system's text as the program shows it: invalid UTF-16 becomes U+FFFD and trailing blanks
// and U+0009 to U+000D are removed.
std::string limpiar_mensaje_de_windows(std::u16string_view texto);

// Windows only. The error of the call that just failed (GetLastError as an HRESULT), and the
// system's text for such a code, empty when the system has none; no code number is added.
CodigoDeWindows codigo_de_windows();
std::string mensaje_de_windows(CodigoDeWindows codigo);

}  // namespace comun
