/*
 * Checks on POSIX that the helper runs its job on a new thread with the requested stack size and
 * name, and that an impossible stack size returns the system's error without running the job.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>

#include "caja/src/contexto/arranque_del_contexto.hpp"
#include "caja/src/contexto/hilo_con_pila.hpp"

namespace caja::contexto {
namespace {

TEST(HiloConPila, CorreEnOtroHiloConLaPilaYElNombrePedidos) {
    std::size_t pila = 0;
    std::string nombre;
    pthread_t hilo{};
    std::expected<void, std::string> resultado =
        ejecutar_en_hilo_con_pila(pila_del_hilo_de_contexto, "crear-contexto-largo", [&] {
            hilo = pthread_self();
            pthread_attr_t atributos;
            // ASSERT_EQ inside the lambda returns only from the lambda; pila then stays 0 and the
            // size check below fails.
            ASSERT_EQ(pthread_getattr_np(pthread_self(), &atributos), 0);
            pthread_attr_getstacksize(&atributos, &pila);
            pthread_attr_destroy(&atributos);
            char texto[16] = {};
            pthread_getname_np(pthread_self(), texto, sizeof texto);
            nombre = texto;
        });
    ASSERT_TRUE(resultado.has_value()) << resultado.error();
    EXPECT_FALSE(pthread_equal(hilo, pthread_self()));
    EXPECT_GE(pila, std::size_t(8388608));
    // Thread names hold at most 15 characters plus the terminator, so "crear-contexto-largo" comes
    // back cut to its first 15.
    EXPECT_EQ(nombre, "crear-contexto-");
}

TEST(HiloConPila, UnaPilaImposibleEsUnErrorDelSistema) {
    bool corrio = false;
    std::expected<void, std::string> resultado =
        ejecutar_en_hilo_con_pila(std::size_t(1) << 62, "x", [&] { corrio = true; });
    ASSERT_FALSE(resultado.has_value());
    EXPECT_FALSE(corrio);
    EXPECT_THAT(resultado.error(), ::testing::MatchesRegex(".+ \\(os error [0-9]+\\)"));
}

}  // namespace
}  // namespace caja::contexto
