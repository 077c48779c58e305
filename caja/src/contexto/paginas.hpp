#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "caja/src/contexto/archivo_incrustado.hpp"

namespace caja::contexto {

// The program's own pages, brotli-compressed, by path ("/index.html"). Read-only once built.
class AlmacenDePaginas {
  public:
    explicit AlmacenDePaginas(std::span<const ArchivoIncrustado> comprimidas);

    // The page at exactly that path, expanded. None for any other path, and for a stored page
    // that is not a whole brotli stream (it cannot be served in part).
    std::optional<std::string> pagina(std::string_view ruta) const;

    bool contiene(std::string_view ruta) const { return paginas_.contains(ruta); }
    std::size_t cantidad() const { return paginas_.size(); }

  private:
    std::map<std::string, std::span<const std::uint8_t>, std::less<>> paginas_;
};

// The pages the build compressed into the executable from caja/pagina.
AlmacenDePaginas paginas_incrustadas();

}  // namespace caja::contexto
