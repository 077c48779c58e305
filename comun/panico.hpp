#pragma once

#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <utility>

namespace comun {

// What a hook learns of a panic: where it started and, when there is one, its text.
struct InformacionDePanico {
    std::string archivo;
    unsigned linea = 0;
    unsigned columna = 0;
    std::optional<std::string> texto;

    // The usual account: "file:line:col" and, with a text, ":\n" and the text.
    std::string descripcion() const;
};

using GanchoDePanico = std::function<void(const InformacionDePanico&)>;

// The exception that carries a panic up the failing thread until its entry point catches it.
// Locks the unwinding passes through are poisoned on the way.
class Panico {
  public:
    explicit Panico(InformacionDePanico informacion) : informacion_(std::move(informacion)) {}
    const InformacionDePanico& informacion() const { return informacion_; }

  private:
    InformacionDePanico informacion_;
};

// The exit code of a process that a panic ends.
inline constexpr int CODIGO_DE_PANICO = 101;

// An unrecoverable internal failure: runs the installed hook on this thread, then unwinds the
// thread's work. Only that thread's work ends.
[[noreturn]] void panico(std::string texto,
                         std::source_location donde = std::source_location::current());

// The hook in place now (the default report on standard error until one is installed), and its
// replacement. A new hook usually keeps the one it replaces and calls it when done.
GanchoDePanico gancho_actual();
void instalar_gancho(GanchoDePanico gancho);

// Runs the installed hook for a failure that did not come through panico() (a foreign
// exception reaching a thread entry, std::terminate).
void informar_panico(const InformacionDePanico& informacion);

// Runs trabajo as a thread's whole work: a panic or any other exception ends only this work,
// after the hook has reported it. Returns whether the work finished normally.
bool ejecutar_protegido(const std::function<void()>& trabajo);

// Routes std::terminate through the hook before the process aborts.
void encaminar_terminate();

}  // namespace comun
