#pragma once

#include <string_view>

#include "incrustado/guiones_del_puente.hpp"

// The embedded script at ruta ("/pagina.js"), empty when there is none.
inline std::string_view guion(std::string_view ruta) {
    for (const auto& archivo : caja::contexto::incrustado::guiones_del_puente) {
        if (archivo.ruta == ruta) {
            return {reinterpret_cast<const char*>(archivo.bytes.data()), archivo.bytes.size()};
        }
    }
    return {};
}
