#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

namespace caja::marco {

// What a second start hands to the running copy.
struct SegundoArranque {
    std::vector<std::string> argumentos;  // the program path first
    std::string carpeta;                  // its working folder

    bool operator==(const SegundoArranque&) const = default;
};

// The hand-over's bytes: the folder, then each argument, each as a 32-bit little-endian length
// and its bytes, after a 32-bit count of the arguments.
std::string empaquetar(const SegundoArranque& arranque);
std::optional<SegundoArranque> desempaquetar(std::string_view bytes);

// Where the guard's socket lies for an application: one running copy per user. Only this user
// may be able to bind or replace it, so it goes in $XDG_RUNTIME_DIR (a folder only the user can
// enter) as "<identificador>.instancia-unica". When that variable is unset, not absolute, or
// names a folder that is not this user's alone, it goes in a folder of our own in the temporary
// folder, "<identificador>.<user id>", made 0700; when someone else holds that name, the error
// says so and the start fails rather than trust it.
std::expected<std::filesystem::path, std::string> ruta_de_la_guardia(
    std::string_view identificador);

// Holds the single-instance socket while the application lives and passes every hand-over of a
// later start, from a copy run by the same user, to its callback (on the guard's own thread).
class GuardiaDeInstancia {
  public:
    // The outcome of a start that found a running copy: its hand-over was delivered.
    struct Entregado {};

    using AlRecibir = std::function<void(SegundoArranque)>;

    // Becomes the running copy, listening at `ruta`, or hands `propio` over to the one already
    // running there. A socket file left by a copy that has ended is replaced.
    static std::expected<std::variant<std::unique_ptr<GuardiaDeInstancia>, Entregado>, std::string>
    tomar(const std::filesystem::path& ruta, const SegundoArranque& propio, AlRecibir al_recibir);

    GuardiaDeInstancia(const GuardiaDeInstancia&) = delete;
    GuardiaDeInstancia& operator=(const GuardiaDeInstancia&) = delete;
    // Stops listening: a later start then runs as the only copy.
    ~GuardiaDeInstancia();

  private:
    GuardiaDeInstancia(int descriptor, AlRecibir al_recibir);
    void atender();

    int descriptor_;
    AlRecibir al_recibir_;
    std::thread hilo_;
};

}  // namespace caja::marco
