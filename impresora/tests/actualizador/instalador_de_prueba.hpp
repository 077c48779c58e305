#pragma once

// An installer that only writes down how it was started: its working folder, then each
// argument, one per line, appended to a record file. The hand-over is then seen for real.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "comun/tests/carpeta_temporal.hpp"

namespace impresora::actualizador::pruebas {

inline std::string guion_de_instalador(const std::filesystem::path& registro) {
    return fmt::format(
        "#!/bin/sh\n{{ echo \"inicio $PWD\"; for a in \"$@\"; do echo \"$a\"; done; "
        "echo fin; }} >> '{}'\n",
        registro.string());
}

// The starts recorded so far, each as its lines between "inicio" and "fin".
struct Arranque {
    std::string carpeta;
    std::vector<std::string> argumentos;
    bool operator==(const Arranque&) const = default;
};

inline std::vector<Arranque> arranques_registrados(const std::filesystem::path& registro) {
    std::vector<Arranque> arranques;
    std::string contenido = comun::pruebas::leer_todo(registro);
    std::size_t inicio = 0;
    std::optional<Arranque> actual;
    while (inicio < contenido.size()) {
        std::size_t fin = contenido.find('\n', inicio);
        if (fin == std::string::npos) {
            break;  // a line still being written
        }
        std::string linea = contenido.substr(inicio, fin - inicio);
        inicio = fin + 1;
        if (linea.starts_with("inicio ")) {
            actual = Arranque{linea.substr(7), {}};
        } else if (linea == "fin" && actual) {
            arranques.push_back(*actual);
            actual.reset();
        } else if (actual) {
            actual->argumentos.push_back(linea);
        }
    }
    return arranques;
}

// Waits until `cuantos` starts are recorded (the installer runs on its own, so its record comes
// when it comes), up to a bound that only a broken start reaches.
inline std::vector<Arranque> esperar_arranques(const std::filesystem::path& registro,
                                               std::size_t cuantos) {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<Arranque> arranques = arranques_registrados(registro);
    while (arranques.size() < cuantos && std::chrono::steady_clock::now() < limite) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        arranques = arranques_registrados(registro);
    }
    return arranques;
}

}  // namespace impresora::actualizador::pruebas
