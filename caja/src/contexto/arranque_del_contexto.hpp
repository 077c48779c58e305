#pragma once

#include <cstddef>
#include <functional>

#include "caja/src/contexto/contexto.hpp"
#include "caja/src/contexto/paginas.hpp"

namespace caja::contexto {

inline constexpr std::size_t pila_del_hilo_de_contexto = 8 * 1024 * 1024;

// What start-up calls, once, before the desktop layer exists: builds the application context on
// a thread of its own with an 8 MiB stack and waits for it. Does not return when the thread
// cannot be created or the creation fails: the failure is reported on standard error and the
// process ends with exit code 101.
Contexto crear_contexto_en_su_hilo(AlmacenDePaginas paginas);

// The same, for any way of creating the context and any stack size.
Contexto crear_en_hilo_propio(std::size_t pila, const std::function<Contexto()>& crear);

}  // namespace caja::contexto
