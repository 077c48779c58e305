#pragma once

// One thread that runs jobs one after another in the order they came, for work that may block for
// as long as it likes (a desktop lookup that reads the user's files). However many jobs are asked
// for, at most one thread runs them, and at most a fixed number are held: past that a job is
// refused at once rather than lined up without end. The thread starts with the first job and ends
// once none is left; nothing waits for it, so a job stuck for good holds neither the caller nor the
// program's exit.

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace caja::marco {

class HiloConFila {
  public:
    // Starts cuerpo on a thread of its own that nobody joins; throws std::system_error when no
    // thread can be had.
    using Lanzador = std::function<void(std::function<void()> cuerpo)>;
    static void lanzar_hilo_suelto(std::function<void()> cuerpo);

    // capacidad: jobs held at once, the running one included.
    explicit HiloConFila(std::size_t capacidad, Lanzador lanzador = lanzar_hilo_suelto);
    HiloConFila(const HiloConFila&) = delete;
    HiloConFila& operator=(const HiloConFila&) = delete;

    // Lines trabajo up behind the jobs already held; why not, when it was refused (all places are
    // taken, or no thread could be started for it), worded to follow the line's name: it then
    // never runs.
    std::expected<void, std::string> encargar(std::function<void()> trabajo);

  private:
    struct Estado;
    static void atender(const std::shared_ptr<Estado>& estado);

    // Shared with the thread, which may outlive this object.
    std::shared_ptr<Estado> estado_;
    Lanzador lanzador_;
};

}  // namespace caja::marco
