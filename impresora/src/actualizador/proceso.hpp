#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace impresora::actualizador {

// A program file opened once, so that the bytes read from it and the program started are the
// same file whatever happens to its path in between (a rename or a link put in its place).
// Error texts are the system's.
class ProgramaAbierto {
  public:
    // Opens the file at `ruta` for reading. POSIX: a symbolic link in its place is refused, not
    // followed, and only a regular file is taken. Windows: the file is held with read sharing
    // only, so nobody can write, rename or remove it while it is open.
    static std::expected<ProgramaAbierto, std::string> abrir(const std::filesystem::path& ruta);

    ProgramaAbierto(ProgramaAbierto&&) noexcept;
    ProgramaAbierto& operator=(ProgramaAbierto&&) noexcept;
    ~ProgramaAbierto();

    // The whole content of the opened file.
    std::expected<std::string, std::string> leer() const;

    // Starts the opened file with `argumentos` in the folder `carpeta`, with this process's
    // environment and only its standard input, output and error, and lets it run on its own (it
    // is not waited for). A file without execute permission is first given it for its owner.
    std::expected<void, std::string> arrancar(const std::vector<std::string>& argumentos,
                                              const std::filesystem::path& carpeta) const;

  private:
    struct Abierto;
    explicit ProgramaAbierto(std::unique_ptr<Abierto> abierto);

    std::unique_ptr<Abierto> abierto_;
};

// The running executable's own path, or none when the system does not tell.
std::optional<std::filesystem::path> ruta_del_ejecutable();

}  // namespace impresora::actualizador
