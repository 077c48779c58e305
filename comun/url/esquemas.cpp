/*
 * Names the six special schemes and gives the default port of each one that has one; file is
 * special but has no default port, so it yields none.
 */
#include "comun/url/esquemas.hpp"

namespace comun::url {

bool es_especial(std::string_view esquema) {
    return esquema == "http" || esquema == "https" || esquema == "ws" || esquema == "wss" ||
           esquema == "ftp" || esquema == "file";
}

std::optional<std::uint16_t> puerto_por_defecto(std::string_view esquema) {
    if (esquema == "http" || esquema == "ws") {
        return 80;
    }
    if (esquema == "https" || esquema == "wss") {
        return 443;
    }
    if (esquema == "ftp") {
        return 21;
    }
    return std::nullopt;
}

}  // namespace comun::url
