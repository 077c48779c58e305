/*
 * Starts a POSIX thread with an explicit stack size, names it, and blocks until it finishes.
 */
#include <pthread.h>

#include "caja/src/contexto/hilo_con_pila.hpp"
#include "comun/error_del_sistema.hpp"

namespace caja::contexto {

namespace {

// Linux keeps 15 bytes of a thread's name.
constexpr std::size_t largo_maximo_del_nombre = 15;

struct Encargo {
    std::string nombre;
    const std::function<void()>* trabajo;
};

extern "C" void* correr_encargo(void* dato) {
    // The pointer is to an Encargo on the caller's stack, which stays alive because the caller
    // joins before returning.
    auto* encargo = static_cast<Encargo*>(dato);
    pthread_setname_np(pthread_self(), encargo->nombre.c_str());
    (*encargo->trabajo)();
    return nullptr;
}

}  // namespace

std::expected<void, std::string> ejecutar_en_hilo_con_pila(std::size_t pila,
                                                           std::string_view nombre,
                                                           const std::function<void()>& trabajo) {
    // Longer names are cut here so the naming call gets a name within the system limit rather than
    // being rejected.
    Encargo encargo{.nombre = std::string(nombre.substr(0, largo_maximo_del_nombre)),
                    .trabajo = &trabajo};
    pthread_attr_t atributos;
    if (int error = pthread_attr_init(&atributos)) {
        return std::unexpected(comun::texto_de_error_del_sistema(error));
    }
    int error = pthread_attr_setstacksize(&atributos, pila);
    pthread_t hilo;
    if (error == 0) {
        error = pthread_create(&hilo, &atributos, correr_encargo, &encargo);
    }
    // The attributes are destroyed on both paths. A rejected stack size skips pthread_create, and
    // its error is returned.
    pthread_attr_destroy(&atributos);
    if (error != 0) {
        return std::unexpected(comun::texto_de_error_del_sistema(error));
    }
    pthread_join(hilo, nullptr);
    return {};
}

}  // namespace caja::contexto
