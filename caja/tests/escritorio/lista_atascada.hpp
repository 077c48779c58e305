#pragma once

#include <filesystem>

namespace caja::marco::prueba {

// The user's list of default handlers (config/mimeapps.list in a test's home folder) as a FIFO
// that nobody writes to: the desktop's lookup of a handler stops on it, as on a hung network home,
// until soltar.
class ListaAtascada {
  public:
    // hogar: the folder whose config/ and datos/ the program's XDG_CONFIG_HOME and XDG_DATA_HOME
    // name.
    explicit ListaAtascada(const std::filesystem::path& hogar);

    // Puts a plain list in the FIFO's place, whose handler for http and https (written at the
    // start) takes the address and does nothing, so the lookups after it read that and no browser
    // opens; then lets the stuck reader go. False when no reader came to the FIFO in time.
    bool soltar();

  private:
    std::filesystem::path hogar_;
    std::filesystem::path lista_;
    // A second name of the FIFO, for letting its reader go once the list's name is a plain file.
    std::filesystem::path fifo_;
};

}  // namespace caja::marco::prueba
