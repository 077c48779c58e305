#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace caja::marco::prueba {

// The test program on the desktop layer, run as a child process: its standard output is read
// line by line (each line one event it reports), its exit code waited for.
class Programa {
  public:
    // ejecutable: the test program itself unless another path (a copy of it) is given.
    Programa(std::vector<std::string> argumentos, std::vector<std::string> entorno,
             std::string carpeta = "", std::string ejecutable = "");
    Programa(const Programa&) = delete;
    Programa& operator=(const Programa&) = delete;
    // Ends the child if it is still running, and every process left in its group (a copy it
    // restarted).
    ~Programa();

    pid_t pid() const { return pid_; }

    // The first line not yet taken that satisfies the condition (taking it), waiting up to the
    // limit.
    std::optional<std::string> esperar_linea(
        const std::function<bool(const std::string&)>& es,
        std::chrono::milliseconds limite = std::chrono::seconds(45));
    std::optional<std::string> esperar_linea(
        const std::string& exacta, std::chrono::milliseconds limite = std::chrono::seconds(45));
    // Every line so far, taken or not.
    std::vector<std::string> lineas() const;
    // The lines seen so far that begin with inicio, in order.
    std::vector<std::string> lineas_que_empiezan(std::string_view inicio) const;

    // The exit code, or none if it has not ended within the limit (-N for a signal N).
    std::optional<int> esperar_fin(std::chrono::milliseconds limite = std::chrono::seconds(45));

    // Waits until the output is closed by every process that holds it (a restarted copy too).
    bool esperar_cierre_de_la_salida(std::chrono::milliseconds limite);

  private:
    void leer();

    pid_t pid_ = -1;
    std::optional<int> codigo_;
    int salida_ = -1;
    std::thread lector_;
    mutable std::mutex mutex_;
    std::condition_variable aviso_;
    std::vector<std::string> lineas_;
    std::vector<bool> tomadas_;
    bool cerrada_ = false;
    bool parar_ = false;
};

// The WebKit web processes a program started, wherever in its tree of processes they run.
std::vector<pid_t> procesos_web_de(pid_t programa);

// The threads a process has now (0 once it has gone).
std::size_t hilos_de(pid_t proceso);
// How far a program's thread count may move by itself over a test (GLib's and WebKit's pools
// start and end threads as they see fit): a test that makes it grow by one an event makes it
// grow by far more.
inline constexpr std::size_t HILOS_DE_SOBRA = 16;

}  // namespace caja::marco::prueba
