#pragma once

#include <string>
#include <string_view>

namespace comun::url {

// The percent-encode sets of the WHATWG URL Standard, from the narrowest to the widest. Every set
// holds the C0 controls and every byte above 0x7E, so the bytes of a UTF-8 text encode one by one.
enum class ConjuntoDeCodificacion {
    ControlC0,         // opaque paths and opaque hosts
    Fragmento,         // + space " < > `
    Consulta,          // + space " # < >
    ConsultaEspecial,  // query of a special scheme: + '
    Ruta,              // query + ? ^ ` { }
    InfoDeUsuario,     // path + / : ; = @ [ \ ] |
};

bool se_codifica(unsigned char byte, ConjuntoDeCodificacion conjunto);

// Appends byte to salida, as "%XX" (upper-case hex) when the set holds it.
void codificar_en(std::string& salida, unsigned char byte, ConjuntoDeCodificacion conjunto);

std::string codificar(std::string_view texto, ConjuntoDeCodificacion conjunto);

// Percent-decodes bytes: every "%" followed by two hex digits becomes that byte; any other "%"
// stays as it is.
std::string decodificar(std::string_view texto);

}  // namespace comun::url
