/*
 * Extracts the scheme and host with plain string searches and decides whether an address may
 * receive the credential.
 */
#include "impresora/src/sala/hosts.hpp"

#include <algorithm>

#include "comun/hosts.hpp"

namespace impresora {

namespace {

char minuscula_ascii(char c) {
    // Only ASCII letters change; bytes from 0x80 up stay as they are.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string en_minusculas(std::string_view texto) {
    std::string minusculas(texto);
    std::ranges::transform(minusculas, minusculas.begin(), minuscula_ascii);
    return minusculas;
}

bool iguales_sin_mayusculas(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::ranges::equal(a, b, {}, minuscula_ascii, minuscula_ascii);
}

}  // namespace

std::optional<EsquemaYHost> host_de_url(std::string_view url) {
    std::size_t separador = url.find("://");
    if (separador == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view esquema = url.substr(0, separador);
    std::string_view autoridad = url.substr(separador + 3);
    autoridad = autoridad.substr(0, autoridad.find_first_of("/?#"));
    if (autoridad.find('@') != std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view host = autoridad.substr(0, autoridad.find(':'));
    if (host.empty()) {
        return std::nullopt;
    }
    return EsquemaYHost{esquema, host};
}

bool host_permitido(std::string_view url, const std::vector<std::string>& hosts_extra) {
    std::optional<EsquemaYHost> partes = host_de_url(url);
    if (!partes) {
        return false;
    }
    std::string host = en_minusculas(partes->host);
    if (host == "127.0.0.1" || host == "localhost") {
        return true;
    }
    if (partes->esquema != "https" && partes->esquema != "wss") {
        return false;
    }
    if (std::ranges::find(comun::hosts::HOSTS_DE_SALA, host) != comun::hosts::HOSTS_DE_SALA.end()) {
        return true;
    }
    // An extra must match the whole host: "sub.h" does not match an extra of "h".
    return std::ranges::any_of(
        hosts_extra, [&](const std::string& extra) { return iguales_sin_mayusculas(host, extra); });
}

}  // namespace impresora
