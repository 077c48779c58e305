/*
 * Parses an absolute address with no base URL by walking the URL Standard's states one byte at a
 * time. analizar first refuses text that is not UTF-8 and then trims it. recorrer hands each byte,
 * and afterwards a kFin marker, to the handler of the current state. The handlers share the
 * buffer, the pointer and the parts gathered so far. Decrementing puntero_ makes the loop's
 * increment revisit the same byte in the next state, and incrementing skips a byte. Hosts go to
 * analizar_host, other parts are percent-encoded as they arrive, and construir assembles the Url
 * and its href at the end.
 */
#include "comun/url/analizador.hpp"
#include "comun/utf8.hpp"

#include <algorithm>

#include "comun/url/esquemas.hpp"
#include "comun/url/host.hpp"
#include "comun/url/porcentaje.hpp"

namespace comun {

namespace {

using url::ConjuntoDeCodificacion;

bool es_alfa(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool es_digito(int c) {
    return c >= '0' && c <= '9';
}

// Only ASCII is lowered: adding 32 maps 'A' (65) to 'a' (97), and bytes of multibyte characters
// pass unchanged.
char minuscula(int c) {
    return static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
}

// The sizes are compared first, so std::equal never reads past the end of b.
bool iguales_sin_mayusculas(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return minuscula(x) == minuscula(y);
           });
}

// Leading and trailing C0 controls and spaces go; tabs and line breaks go from everywhere.
std::string limpiar(std::string_view texto) {
    // Every byte up to 0x20 counts, which covers the C0 controls and the space. The cast keeps
    // bytes of multibyte UTF-8, which are negative as a signed char, out of this test.
    const auto es_control_o_espacio = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!texto.empty() && es_control_o_espacio(texto.front())) {
        texto.remove_prefix(1);
    }
    while (!texto.empty() && es_control_o_espacio(texto.back())) {
        texto.remove_suffix(1);
    }
    std::string limpio;
    limpio.reserve(texto.size());
    std::copy_if(texto.begin(), texto.end(), std::back_inserter(limpio),
                 [](char c) { return c != '\t' && c != '\n' && c != '\r'; });
    return limpio;
}

// The drive-letter form is one ASCII letter followed by ':' or '|', as in "c|". The normalized
// form below accepts only ':'.
bool es_letra_de_unidad(std::string_view texto) {
    return texto.size() == 2 && es_alfa(texto[0]) && (texto[1] == ':' || texto[1] == '|');
}

bool es_letra_de_unidad_normalizada(std::string_view texto) {
    return es_letra_de_unidad(texto) && texto[1] == ':';
}

// Percent-encoded dots count regardless of case, so "%2E" and "%2e" both act as ".".
bool es_segmento_punto(std::string_view segmento) {
    return segmento == "." || iguales_sin_mayusculas(segmento, "%2e");
}

bool es_segmento_dos_puntos(std::string_view segmento) {
    return segmento == ".." || iguales_sin_mayusculas(segmento, ".%2e") ||
           iguales_sin_mayusculas(segmento, "%2e.") || iguales_sin_mayusculas(segmento, "%2e%2e");
}

}  // namespace

std::expected<Url, std::string> AnalizadorDeUrl::analizar(std::string_view texto) {
    if (!es_utf8_valido(texto)) {
        return std::unexpected("la dirección no es texto UTF-8 válido");
    }
    // States run on the trimmed copy and never see leading or trailing spaces, tabs or line
    // breaks.
    const std::string limpio = limpiar(texto);
    AnalizadorDeUrl analizador(limpio);
    return analizador.recorrer();
}

std::expected<Url, std::string> AnalizadorDeUrl::recorrer() {
    // The end is fed as kFin. Because a state may step back, kFin can reach several states in
    // turn, and the loop stops only when a step leaves the pointer at or past the end.
    const auto largo = static_cast<std::ptrdiff_t>(entrada_.size());
    for (puntero_ = 0;; ++puntero_) {
        const int c = puntero_ < largo ? static_cast<unsigned char>(entrada_[puntero_]) : kFin;
        // An error from any state ends parsing at once, and no partial Url is built.
        if (auto resultado = paso(c); !resultado) {
            return std::unexpected(resultado.error());
        }
        if (puntero_ >= largo) {
            break;
        }
    }
    return construir();
}

AnalizadorDeUrl::Paso AnalizadorDeUrl::paso(int c) {
    switch (estado_) {
        case Estado::InicioDeEsquema:
            return inicio_de_esquema(c);
        case Estado::Esquema:
            return esquema(c);
        case Estado::BarrasDeAutoridadEspecial:
            return barras_de_autoridad_especial(c);
        case Estado::SaltarBarrasDeAutoridad:
            return saltar_barras_de_autoridad(c);
        case Estado::RutaOAutoridad:
            return ruta_o_autoridad(c);
        case Estado::Autoridad:
            return autoridad(c);
        case Estado::Host:
            return host(c);
        case Estado::Puerto:
            return puerto(c);
        case Estado::Archivo:
            return archivo(c);
        case Estado::BarraDeArchivo:
            return barra_de_archivo(c);
        case Estado::HostDeArchivo:
            return host_de_archivo(c);
        case Estado::InicioDeRuta:
            return inicio_de_ruta(c);
        case Estado::Ruta:
            return ruta(c);
        case Estado::RutaOpaca:
            return ruta_opaca(c);
        case Estado::Consulta:
            return consulta(c);
        case Estado::Fragmento:
            return fragmento(c);
    }
    // Any value outside the listed states is treated as a step that succeeds.
    return {};
}

bool AnalizadorDeUrl::especial() const {
    return url::es_especial(esquema_);
}

// Looks at the input after the current byte. In "a:/b", at the ':' (index 1), it tests "/b".
bool AnalizadorDeUrl::resto_empieza_con(std::string_view prefijo) const {
    return entrada_.substr(static_cast<std::size_t>(puntero_) + 1).starts_with(prefijo);
}

// A backslash ends the authority only for special schemes, as in "http:\\host\".
bool AnalizadorDeUrl::fin_de_autoridad(int c) const {
    return c == kFin || c == '/' || c == '?' || c == '#' || (especial() && c == '\\');
}

// The scheme's first byte must be a letter. With no base URL there is nothing to fall back on, so
// any other byte fails.
AnalizadorDeUrl::Paso AnalizadorDeUrl::inicio_de_esquema(int c) {
    if (es_alfa(c)) {
        bufer_.push_back(minuscula(c));
        estado_ = Estado::Esquema;
        return {};
    }
    return std::unexpected("la dirección no empieza con un esquema");
}

AnalizadorDeUrl::Paso AnalizadorDeUrl::esquema(int c) {
    if (es_alfa(c) || es_digito(c) || c == '+' || c == '-' || c == '.') {
        bufer_.push_back(minuscula(c));
        return {};
    }
    if (c != ':') {
        // Without a base URL a text with no scheme cannot be an absolute address.
        return std::unexpected("la dirección no tiene esquema");
    }
    // The scheme is fixed at the ':' and decides which branch of states follows.
    esquema_ = std::move(bufer_);
    bufer_.clear();
    if (esquema_ == "file") {
        estado_ = Estado::Archivo;
    } else if (especial()) {
        estado_ = Estado::BarrasDeAutoridadEspecial;
    } else if (resto_empieza_con("/")) {
        estado_ = Estado::RutaOAutoridad;
        ++puntero_;
    } else {
        // Anything else after the ':' is an opaque path: "mailto:a@b" gives the path "a@b".
        // Engaging the optional tells construir to use this path instead of the segments.
        ruta_opaca_.emplace();
        estado_ = Estado::RutaOpaca;
    }
    return {};
}

// Whether or not two slashes follow, the next state swallows any run of '/' and '\\'. The -- makes
// it revisit a byte that is not a slash, so "http:host" still reaches Autoridad.
AnalizadorDeUrl::Paso AnalizadorDeUrl::barras_de_autoridad_especial(int c) {
    estado_ = Estado::SaltarBarrasDeAutoridad;
    if (c == '/' && resto_empieza_con("/")) {
        ++puntero_;
    } else {
        --puntero_;
    }
    return {};
}

AnalizadorDeUrl::Paso AnalizadorDeUrl::saltar_barras_de_autoridad(int c) {
    if (c != '/' && c != '\\') {
        estado_ = Estado::Autoridad;
        --puntero_;
    }
    return {};
}

AnalizadorDeUrl::Paso AnalizadorDeUrl::ruta_o_autoridad(int c) {
    if (c == '/') {
        estado_ = Estado::Autoridad;
    } else {
        estado_ = Estado::Ruta;
        --puntero_;
    }
    return {};
}

AnalizadorDeUrl::Paso AnalizadorDeUrl::autoridad(int c) {
    if (c == '@') {
        // A later '@' is kept as "%40" in front of the new part, so the earlier credentials keep
        // their separator.
        if (arroba_vista_) {
            bufer_.insert(0, "%40");
        }
        arroba_vista_ = true;
        // The first ':' across all the '@' parts splits the user from the password. Any later
        // colon is encoded into the password.
        for (char punto : bufer_) {
            if (punto == ':' && !contrasena_vista_) {
                contrasena_vista_ = true;
                continue;
            }
            url::codificar_en(contrasena_vista_ ? contrasena_ : usuario_,
                              static_cast<unsigned char>(punto),
                              ConjuntoDeCodificacion::InfoDeUsuario);
        }
        bufer_.clear();
        return {};
    }
    if (fin_de_autoridad(c)) {
        if (arroba_vista_ && bufer_.empty()) {
            return std::unexpected("la dirección tiene credenciales pero no host");
        }
        puntero_ -= static_cast<std::ptrdiff_t>(bufer_.size()) + 1;
        bufer_.clear();
        estado_ = Estado::Host;
        return {};
    }
    bufer_.push_back(static_cast<char>(c));
    return {};
}

// The host gathered so far is parsed and kept; parsing goes on in the given state.
AnalizadorDeUrl::Paso AnalizadorDeUrl::terminar_host(Estado siguiente) {
    // The second argument asks for an opaque host when the scheme is not special.
    auto analizado = url::analizar_host(bufer_, !especial());
    if (!analizado) {
        return std::unexpected(analizado.error());
    }
    host_ = std::move(*analizado);
    bufer_.clear();
    estado_ = siguiente;
    return {};
}

AnalizadorDeUrl::Paso AnalizadorDeUrl::host(int c) {
    // A colon inside brackets belongs to an IPv6 address, as in "[::1]:8443". Only a colon outside
    // the brackets starts the port.
    if (c == ':' && !dentro_de_corchetes_) {
        if (bufer_.empty()) {
            return std::unexpected("la dirección no tiene host");
        }
        return terminar_host(Estado::Puerto);
    }
    if (fin_de_autoridad(c)) {
        // Stepping back lets InicioDeRuta see the delimiter itself.
        --puntero_;
        // Only special schemes require a host at this point.
        if (especial() && bufer_.empty()) {
            return std::unexpected("la dirección no tiene host");
        }
        return terminar_host(Estado::InicioDeRuta);
    }
    if (c == '[') {
        dentro_de_corchetes_ = true;
    } else if (c == ']') {
        dentro_de_corchetes_ = false;
    }
    bufer_.push_back(static_cast<char>(c));
    return {};
}

AnalizadorDeUrl::Paso AnalizadorDeUrl::puerto(int c) {
    if (es_digito(c)) {
        bufer_.push_back(static_cast<char>(c));
        return {};
    }
    if (!fin_de_autoridad(c)) {
        return std::unexpected("el puerto no es un número");
    }
    if (!bufer_.empty()) {
        unsigned long valor = 0;
        // The limit is checked after each digit, so a long run fails before it can overflow.
        // "65536" fails on its last digit, and "0080" gives 80.
        for (char cifra : bufer_) {
            valor = valor * 10 + static_cast<unsigned long>(cifra - '0');
            if (valor > 65535) {
                return std::unexpected("el puerto pasa de 65535");
            }
        }
        const auto numero = static_cast<std::uint16_t>(valor);
        if (numero == url::puerto_por_defecto(esquema_)) {
            puerto_.reset();
        } else {
            puerto_ = numero;
        }
        bufer_.clear();
    }
    estado_ = Estado::InicioDeRuta;
    --puntero_;
    return {};
}

AnalizadorDeUrl::Paso AnalizadorDeUrl::archivo(int c) {
    // A file URL starts with an empty host, so its href is written with "//" even for "file:/x".
    host_.emplace();
    if (c == '/' || c == '\\') {
        estado_ = Estado::BarraDeArchivo;
    } else {
        estado_ = Estado::Ruta;
        --puntero_;
    }
    return {};
}

AnalizadorDeUrl::Paso AnalizadorDeUrl::barra_de_archivo(int c) {
    if (c == '/' || c == '\\') {
        estado_ = Estado::HostDeArchivo;
    } else {
        estado_ = Estado::Ruta;
        --puntero_;
    }
    return {};
}

AnalizadorDeUrl::Paso AnalizadorDeUrl::host_de_archivo(int c) {
    if (c != kFin && c != '/' && c != '\\' && c != '?' && c != '#') {
        bufer_.push_back(static_cast<char>(c));
        return {};
    }
    --puntero_;
    if (es_letra_de_unidad(bufer_)) {
        // "file://c:/x" names a drive, not a host: the letter goes on to become the first path
        // segment, so the buffer is kept.
        estado_ = Estado::Ruta;
        return {};
    }
    if (bufer_.empty()) {
        host_.emplace();
        estado_ = Estado::InicioDeRuta;
        return {};
    }
    auto analizado = url::analizar_host(bufer_, false);
    if (!analizado) {
        return std::unexpected(analizado.error());
    }
    host_ = (*analizado == "localhost") ? std::string() : std::move(*analizado);
    bufer_.clear();
    estado_ = Estado::InicioDeRuta;
    return {};
}

AnalizadorDeUrl::Paso AnalizadorDeUrl::inicio_de_ruta(int c) {
    if (especial()) {
        estado_ = Estado::Ruta;
        if (c != '/' && c != '\\') {
            --puntero_;
        }
    } else if (c == '?') {
        consulta_.emplace();
        estado_ = Estado::Consulta;
    } else if (c == '#') {
        fragmento_.emplace();
        estado_ = Estado::Fragmento;
    } else if (c != kFin) {
        estado_ = Estado::Ruta;
        if (c != '/') {
            --puntero_;
        }
    }
    return {};
}

AnalizadorDeUrl::Paso AnalizadorDeUrl::ruta(int c) {
    // Bytes are encoded into the current segment. A slash, '?', '#' or the end closes the segment,
    // and dot segments are resolved at once instead of being stored.
    const bool barra = c == '/' || (especial() && c == '\\');
    if (!(c == kFin || barra || c == '?' || c == '#')) {
        url::codificar_en(bufer_, static_cast<unsigned char>(c), ConjuntoDeCodificacion::Ruta);
        return {};
    }
    // ".." pops the last segment. When no slash follows it, an empty segment keeps the trailing
    // slash: "/a/b/.." gives "/a/", while "/a/b/../c" gives "/a/c".
    if (es_segmento_dos_puntos(bufer_)) {
        acortar_ruta();
        if (!barra) {
            segmentos_.emplace_back();
        }
    } else if (es_segmento_punto(bufer_)) {
        if (!barra) {
            segmentos_.emplace_back();
        }
    } else {
        // Only the first segment of a file path can be a drive letter, and "C|" is normalized to
        // "C:".
        if (esquema_ == "file" && segmentos_.empty() && es_letra_de_unidad(bufer_)) {
            bufer_[1] = ':';
        }
        segmentos_.push_back(std::move(bufer_));
    }
    bufer_.clear();
    if (c == '?') {
        consulta_.emplace();
        estado_ = Estado::Consulta;
    } else if (c == '#') {
        fragmento_.emplace();
        estado_ = Estado::Fragmento;
    }
    return {};
}

void AnalizadorDeUrl::acortar_ruta() {
    // A drive letter is the root of a file path: ".." never climbs above it.
    if (esquema_ == "file" && segmentos_.size() == 1 &&
        es_letra_de_unidad_normalizada(segmentos_.front())) {
        return;
    }
    // Popping an empty list is skipped, so ".." at the root stays at the root.
    if (!segmentos_.empty()) {
        segmentos_.pop_back();
    }
}

AnalizadorDeUrl::Paso AnalizadorDeUrl::ruta_opaca(int c) {
    if (c == '?') {
        consulta_.emplace();
        estado_ = Estado::Consulta;
    } else if (c == '#') {
        fragmento_.emplace();
        estado_ = Estado::Fragmento;
    } else if (c == ' ') {
        // A space right before the query or fragment is encoded, so that the path never ends in
        // a space that a later parse of the href would strip.
        *ruta_opaca_ += (resto_empieza_con("?") || resto_empieza_con("#")) ? "%20" : " ";
    } else if (c != kFin) {
        url::codificar_en(*ruta_opaca_, static_cast<unsigned char>(c),
                          ConjuntoDeCodificacion::ControlC0);
    }
    return {};
}

AnalizadorDeUrl::Paso AnalizadorDeUrl::consulta(int c) {
    if (c == '#') {
        fragmento_.emplace();
        estado_ = Estado::Fragmento;
    } else if (c != kFin) {
        // Special schemes use their own query set, so the same byte may be encoded under "http:"
        // and left as is under "sc:".
        url::codificar_en(*consulta_, static_cast<unsigned char>(c),
                          especial() ? ConjuntoDeCodificacion::ConsultaEspecial
                                     : ConjuntoDeCodificacion::Consulta);
    }
    return {};
}

AnalizadorDeUrl::Paso AnalizadorDeUrl::fragmento(int c) {
    if (c != kFin) {
        url::codificar_en(*fragmento_, static_cast<unsigned char>(c),
                          ConjuntoDeCodificacion::Fragmento);
    }
    return {};
}

Url AnalizadorDeUrl::construir() const {
    Url url;
    url.esquema_ = esquema_;
    url.usuario_ = usuario_;
    url.contrasena_ = contrasena_;
    url.host_ = host_;
    url.puerto_ = puerto_;
    // An opaque path is used as is. Otherwise each segment gets a leading '/', so [a, ""] gives
    // "/a/" and no segments at all give "".
    if (ruta_opaca_) {
        url.ruta_ = *ruta_opaca_;
    } else {
        for (const std::string& segmento : segmentos_) {
            url.ruta_ += '/';
            url.ruta_ += segmento;
        }
    }
    url.consulta_ = consulta_;
    url.fragmento_ = fragmento_;

    std::string& href = url.href_;
    href = esquema_ + ':';
    if (host_) {
        href += "//";
        // Credentials are written when either one is non-empty, so an empty user with a password
        // still writes ":pw@".
        if (!usuario_.empty() || !contrasena_.empty()) {
            href += usuario_;
            if (!contrasena_.empty()) {
                href += ':' + contrasena_;
            }
            href += '@';
        }
        href += *host_;
        // A default port was never stored, so it is never written.
        if (puerto_) {
            href += ':' + std::to_string(*puerto_);
        }
    } else if (!ruta_opaca_ && segmentos_.size() > 1 && segmentos_.front().empty()) {
        // Without it, a path starting "//" would read back as a host.
        href += "/.";
    }
    href += url.ruta_;
    // An empty query still writes '?', because presence is tracked by the optional, not by the
    // text: "about:blank?#" keeps both marks.
    if (consulta_) {
        href += '?' + *consulta_;
    }
    if (fragmento_) {
        href += '#' + *fragmento_;
    }
    return url;
}

}  // namespace comun
