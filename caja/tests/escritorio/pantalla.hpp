#pragma once

#include <sys/types.h>

#include <string>

namespace caja::marco::prueba {

// A private desktop session for one test process: Xvfb with a window manager (openbox), so
// maximizing and minimizing act as they do on a desktop and no window lands on the developer's
// screen, and a session bus of its own, so nothing starts one behind the tests' back and leaves
// it running.
class Pantalla {
  public:
    Pantalla();
    Pantalla(const Pantalla&) = delete;
    Pantalla& operator=(const Pantalla&) = delete;
    ~Pantalla();

    // ":N", for DISPLAY.
    const std::string& nombre() const { return nombre_; }
    // The session bus address, for DBUS_SESSION_BUS_ADDRESS.
    const std::string& bus() const { return bus_; }

  private:
    pid_t xvfb_ = -1;
    pid_t gestor_ = -1;
    pid_t dbus_ = -1;
    std::string nombre_;
    std::string bus_;
};

}  // namespace caja::marco::prueba
