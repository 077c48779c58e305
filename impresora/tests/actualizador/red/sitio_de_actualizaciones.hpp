#pragma once

// A local update site for one test: a Python HTTP(S) server on a loopback port that serves the
// files of a folder and writes down the requests it gets.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "comun/tests/carpeta_temporal.hpp"
#include "impresora/tests/red/autoridad_de_prueba.hpp"

extern char** environ;

namespace impresora::actualizador::pruebas {

class SitioDeActualizaciones {
  public:
    // Over HTTPS with a certificate of `autoridad`, or over plain HTTP without one.
    explicit SitioDeActualizaciones(const impresora::pruebas::AutoridadDePrueba* autoridad) {
        std::filesystem::create_directories(carpeta());
        comun::pruebas::escribir_todo(pedidos_, "");
        std::vector<std::string> argumentos{"/usr/bin/python3", SITIO_DE_ACTUALIZACIONES,
                                            carpeta().string(), pedidos_.string()};
        if (autoridad != nullptr) {
            argumentos.push_back(autoridad->certificado_servidor().string());
            argumentos.push_back(autoridad->clave_servidor().string());
        }
        arrancar(argumentos);
        esquema_ = autoridad != nullptr ? "https" : "http";
    }
    SitioDeActualizaciones(const SitioDeActualizaciones&) = delete;
    SitioDeActualizaciones& operator=(const SitioDeActualizaciones&) = delete;
    ~SitioDeActualizaciones() {
        ::kill(proceso_, SIGTERM);
        int estado = 0;
        ::waitpid(proceso_, &estado, 0);
    }

    // What the site serves.
    std::filesystem::path carpeta() const { return base_ / "sitio"; }
    void publicar(const std::string& nombre, const std::string& contenido) const {
        comun::pruebas::escribir_todo(carpeta() / nombre, contenido);
    }
    void redirigir(const std::string& nombre, const std::string& destino) const {
        comun::pruebas::escribir_todo(carpeta() / (nombre + ".redir"), destino);
    }

    // "{scheme}://{host}:{port}" (host 127.0.0.1 unless told).
    std::string direccion(std::string_view host = "127.0.0.1") const {
        return fmt::format("{}://{}:{}", esquema_, host, puerto_);
    }

    // The paths requested so far, in order. The site writes a request down before it answers
    // it, so every request whose answer the client has had is here; the calls under test ask
    // and wait for the answer, so once one has returned nothing it asked is still on its way.
    std::vector<std::string> pedidos() const {
        std::vector<std::string> rutas;
        std::istringstream lineas(comun::pruebas::leer_todo(pedidos_));
        for (std::string linea; std::getline(lineas, linea);) {
            rutas.push_back(linea.substr(0, linea.find(' ')));
        }
        return rutas;
    }
    // The whole request log, user agents included.
    std::string registro_de_pedidos() const { return comun::pruebas::leer_todo(pedidos_); }

  private:
    void arrancar(const std::vector<std::string>& argumentos) {
        int tubo[2];
        if (::pipe(tubo) != 0) {
            throw std::runtime_error("pipe");
        }
        posix_spawn_file_actions_t acciones;
        posix_spawn_file_actions_init(&acciones);
        posix_spawn_file_actions_adddup2(&acciones, tubo[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&acciones, tubo[0]);
        std::vector<std::string> copias = argumentos;
        std::vector<char*> lista;
        for (std::string& argumento : copias) {
            lista.push_back(argumento.data());
        }
        lista.push_back(nullptr);
        const int error =
            posix_spawn(&proceso_, lista[0], &acciones, nullptr, lista.data(), environ);
        posix_spawn_file_actions_destroy(&acciones);
        ::close(tubo[1]);
        if (error != 0) {
            ::close(tubo[0]);
            throw std::runtime_error("no arrancó el sitio de actualizaciones");
        }
        // The first line is the port: the site listens from then on.
        std::unique_ptr<FILE, decltype(&fclose)> salida(fdopen(tubo[0], "r"), &fclose);
        if (std::fscanf(salida.get(), "%d", &puerto_) != 1) {
            throw std::runtime_error("el sitio de actualizaciones no dijo su puerto");
        }
    }

    comun::pruebas::CarpetaTemporal base_;
    std::filesystem::path pedidos_ = base_ / "pedidos.txt";
    pid_t proceso_ = 0;
    int puerto_ = 0;
    std::string esquema_;
};

}  // namespace impresora::actualizador::pruebas
