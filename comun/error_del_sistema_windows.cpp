#include <windows.h>

#include <string>

#include <fmt/format.h>

#include "comun/error_del_sistema.hpp"

namespace comun {

namespace {

std::string a_utf8(const wchar_t* texto, int largo) {
    int bytes = WideCharToMultiByte(CP_UTF8, 0, texto, largo, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0) {
        WideCharToMultiByte(CP_UTF8, 0, texto, largo, utf8.data(), bytes, nullptr, nullptr);
    }
    return utf8;
}

std::string mensaje_del_sistema(DWORD codigo) {
    wchar_t* bufer = nullptr;
    DWORD largo = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, codigo, 0, reinterpret_cast<wchar_t*>(&bufer), 0, nullptr);
    std::string mensaje = largo > 0 ? a_utf8(bufer, static_cast<int>(largo)) : std::string();
    LocalFree(bufer);
    while (!mensaje.empty() &&
           (mensaje.back() == ' ' || (mensaje.back() >= '\t' && mensaje.back() <= '\r'))) {
        mensaje.pop_back();
    }
    return mensaje;
}

}  // namespace

std::string texto_de_error_del_sistema(int codigo) {
    return fmt::format("{} (os error {})", mensaje_del_sistema(static_cast<DWORD>(codigo)), codigo);
}

std::string texto_del_ultimo_error() {
    return texto_de_error_del_sistema(static_cast<int>(GetLastError()));
}

}  // namespace comun
