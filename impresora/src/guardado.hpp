#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "comun/json/error.hpp"
#include "comun/json/lector_continuo.hpp"
#include "impresora/src/destino.hpp"

namespace impresora {

// The content of sala.json: the relay credential and where the pairing points, each optional.
struct Guardado {
    std::optional<std::string> token;
    std::optional<Destino> destino;

    bool operator==(const Guardado&) const = default;
};

// Reads the text of sala.json straight into the record, left to right: an object whose members
// "token" (string or null) and "destino" (a Destino or null) may stand in any order beside
// members of other names, which are skipped however deep they nest; or an array of the two.
// A member named twice is an error. The first error in text order is reported, with its place.
comun::json::Resultado<Guardado> leer_guardado(std::string_view texto);

// At the reader's position: null (no destination), or a Destino as an object (api, sala,
// impresora, ancho required; enviarSiempre false when absent; other members skipped; a member
// named twice is an error) or as an array of the fields in order (four or five elements).
comun::json::Resultado<std::optional<Destino>> leer_destino(comun::json::LectorContinuo& lector);

// The start-up step: the saved pairing at ruta. A file that cannot be read or is not UTF-8 gives
// an empty record silently; one that does not parse logs ERROR "{ruta} no se pudo leer: {error}"
// and gives an empty record. A symbolic link at ruta is not followed (it reads as unreadable).
// The file is never touched.
Guardado cargar_guardado(const std::filesystem::path& ruta);

}  // namespace impresora
