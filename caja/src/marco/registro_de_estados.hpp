#pragma once

#include <map>
#include <memory>
#include <typeindex>

#include "comun/candado.hpp"

namespace caja::marco {

// Shared states looked up by their type, from any thread. Each type is registered once.
class RegistroDeEstados {
  public:
    // False, and nothing changes, when a state of that type is already registered.
    template <class T>
    bool registrar(std::shared_ptr<T> valor) {
        auto estados = estados_.bloquear();
        return estados->emplace(std::type_index(typeid(T)), std::move(valor)).second;
    }

    // The registered state of that type, or none.
    template <class T>
    std::shared_ptr<T> obtener() const {
        auto estados = estados_.bloquear();
        auto encontrado = estados->find(std::type_index(typeid(T)));
        if (encontrado == estados->end()) {
            return nullptr;
        }
        return std::static_pointer_cast<T>(encontrado->second);
    }

  private:
    mutable comun::Candado<std::map<std::type_index, std::shared_ptr<void>>> estados_;
};

}  // namespace caja::marco
