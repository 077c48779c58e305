#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace caja::contexto {

// Runs trabajo on a new thread named nombre (15 bytes at most are kept) whose stack holds `pila`
// bytes, and waits for it to end. trabajo must not let an exception out. The error is the
// system's text when the thread cannot be created.
std::expected<void, std::string> ejecutar_en_hilo_con_pila(std::size_t pila,
                                                           std::string_view nombre,
                                                           const std::function<void()>& trabajo);

}  // namespace caja::contexto
