#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

namespace comun {

// A POSIX file descriptor closed when its owner goes; -1 holds nothing. Only the POSIX files use
// it.
class Descriptor {
  public:
    explicit Descriptor(int numero = -1) : numero_(numero) {}
    Descriptor(Descriptor&& otro) noexcept : numero_(otro.soltar()) {}
    Descriptor& operator=(Descriptor&& otro) noexcept {
        if (this != &otro) {
            cerrar();
            numero_ = otro.soltar();
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { cerrar(); }

    int numero() const { return numero_; }
    bool valido() const { return numero_ >= 0; }
    // Hands the descriptor over; this one then holds nothing.
    int soltar() { return std::exchange(numero_, -1); }
    void cerrar();

  private:
    int numero_;
};

// open(2) with O_CLOEXEC added, repeated while a signal interrupts it.
Descriptor abrir_descriptor(const std::filesystem::path& ruta, int banderas, unsigned modo = 0);

// Every byte from the descriptor's position to its end; the file may grow or shrink while it is
// read. More than limite bytes is an error (EFBIG). Error: the system's error text.
std::expected<std::string, std::string> leer_todo(
    int descriptor, std::size_t limite = std::numeric_limits<std::size_t>::max() - 1);

// Writes every byte: a write cut short goes on with the rest, an interrupted one is repeated.
// Error: the system's error text (a write that takes nothing reads as an I/O error).
std::expected<void, std::string> escribir_todo(int descriptor, std::string_view bytes);

// The same on a socket, where a peer that has gone is an error and not a SIGPIPE.
std::expected<void, std::string> enviar_todo(int descriptor, std::string_view bytes);

}  // namespace comun
