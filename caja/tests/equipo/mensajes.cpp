/*
 * Drives the equipo message handler through the MensajesDeEquipo fixture's atender, checking the
 * exact JSON reply for each action and its effect on the store file, the IndexedDB base folder and
 * the fixture's restart count. Replies echo the request's id whatever its JSON type, with object
 * keys in sorted order, and default it to null when it is absent.
 */
#include "caja/src/equipo/mensajes.hpp"

#include <gtest/gtest.h>

#include "caja/tests/equipo/mensajes_de_prueba.hpp"

namespace caja::equipo {

namespace {

using comun::pruebas::escribir_todo;
using comun::pruebas::leer_todo;
using pruebas::ID;
using pruebas::MensajesDeEquipo;

// The action must match exactly: missing, null, non-string, wrong case, padded, with a NUL or
// empty all give PEDIDO_INVALIDO, with no file written and no restart.
TEST_F(MensajesDeEquipo, AccionesQueNoSonValidas) {
    for (std::string_view pedido : {
             R"({"tipo":"equipo"})",
             R"({"tipo":"equipo","accion":null})",
             R"({"tipo":"equipo","accion":5})",
             R"({"tipo":"equipo","accion":"Leer"})",
             R"({"tipo":"equipo","accion":" leer"})",
             R"({"tipo":"equipo","accion":"leer\u0000"})",
             R"({"tipo":"equipo","accion":""})",
         }) {
        EXPECT_EQ(
            atender(pedido),
            R"({"error":"PEDIDO_INVALIDO","id":null,"mensaje":"La accion de equipo no es valida","ok":false})")
            << pedido;
    }
    // The id comes back as the same JSON value with its object keys sorted, "a" before "b".
    EXPECT_EQ(
        atender(R"({"tipo":"equipo","id":{"b":[1,2.5],"a":"x"},"accion":"nada"})"),
        R"({"error":"PEDIDO_INVALIDO","id":{"a":"x","b":[1,2.5]},"mensaje":"La accion de equipo no es valida","ok":false})");
    EXPECT_FALSE(std::filesystem::exists(archivo()));
    EXPECT_EQ(reinicios(), 0);
}

// With nothing stored, leer reports no folder and a null equipo, and creates no file.
TEST_F(MensajesDeEquipo, LeerSinNadaGuardado) {
    EXPECT_EQ(
        atender(R"({"tipo":"equipo","accion":"leer","id":1})"),
        R"({"carpeta":{"archivos":0,"bytes":0,"existe":false,"modificadaEn":null},"equipo":null,"id":1,"noSePudoApartar":false,"ok":true})");
    EXPECT_FALSE(std::filesystem::exists(archivo()));
}

TEST_F(MensajesDeEquipo, RecordarLeerYOlvidar) {
    EXPECT_EQ(atender(R"({"tipo":"equipo","accion":"recordar","id":"r","equipoId":")" +
                      std::string(ID) + "\"}"),
              R"({"id":"r","ok":true})");
    // The record is stored under the fixture's point-of-sale origin.
    const Equipo guardado = leer_equipos(carpeta_.ruta()).at("https://pos.example.com");
    EXPECT_EQ(guardado.id, ID);

    // The database sub-folders of the origin are measured, and their files summed.
    std::filesystem::create_directories(base() / "uno");
    std::filesystem::create_directories(base() / "dos" / "mas");
    escribir_todo(base() / "uno" / "IndexedDB.sqlite3", std::string(100, 'x'));
    escribir_todo(base() / "dos" / "IndexedDB.sqlite3", std::string(20, 'x'));
    escribir_todo(base() / "dos" / "mas" / "no-cuenta", std::string(7, 'x'));
    escribir_todo(base() / "suelto", std::string(3, 'x'));
    const std::chrono::sys_seconds hora(std::chrono::seconds(1'750'000'000));
    std::filesystem::last_write_time(base() / "uno" / "IndexedDB.sqlite3",
                                     std::chrono::file_clock::from_sys(hora));
    std::filesystem::last_write_time(
        base() / "dos" / "IndexedDB.sqlite3",
        std::chrono::file_clock::from_sys(hora - std::chrono::hours(1)));
    EXPECT_EQ(
        atender(R"({"tipo":"equipo","accion":"leer"})"),
        R"({"carpeta":{"archivos":2,"bytes":120,"existe":true,"modificadaEn":1750000000},"equipo":{"id":")" +
            std::string(ID) + R"(","recordadoEn":")" + guardado.recordado_en +
            R"("},"id":null,"noSePudoApartar":false,"ok":true})");

    // olvidar echoes the array id and leaves "{}" in the file.
    EXPECT_EQ(atender(R"({"tipo":"equipo","accion":"olvidar","id":[true]})"),
              R"({"id":[true],"ok":true})");
    EXPECT_EQ(leer_todo(archivo()), "{}");
    EXPECT_EQ(reinicios(), 0);
}

// A missing, non-string, null, unhyphenated or braced equipoId is rejected before any file is
// written.
TEST_F(MensajesDeEquipo, RecordarSinUnIdentificadorBienFormado) {
    for (
        std::string_view pedido : {
            R"({"tipo":"equipo","accion":"recordar"})",
            R"({"tipo":"equipo","accion":"recordar","equipoId":12})",
            R"({"tipo":"equipo","accion":"recordar","equipoId":null})",
            R"({"tipo":"equipo","accion":"recordar","equipoId":"0f8fad5bd9cb469fa16570867728950e"})",
            R"({"tipo":"equipo","accion":"recordar","equipoId":"{0f8fad5b-d9cb-469f-a165-70867728950e}"})",
        }) {
        EXPECT_EQ(
            atender(pedido),
            R"({"error":"PEDIDO_INVALIDO","id":null,"mensaje":"El id del equipo no es un UUID valido","ok":false})")
            << pedido;
    }
    EXPECT_FALSE(std::filesystem::exists(archivo()));
}

// Only the fixture's origin is reported, the other record is ignored, and its noSePudoApartar flag
// appears at the top of the reply, not inside "equipo".
TEST_F(MensajesDeEquipo, ElRegistroEsElDelPuntoDeVentaYLeerMuestraElFalloDelApartado) {
    escribir_todo(
        archivo(),
        R"({"https://pos.example.com": {"id": "a", "recordadoEn": "b", "noSePudoApartar": true},
                                 "vorbel://localhost": {"id": "c", "recordadoEn": "d"}})");
    EXPECT_EQ(
        atender(R"({"tipo":"equipo","accion":"leer"})"),
        R"({"carpeta":{"archivos":0,"bytes":0,"existe":false,"modificadaEn":null},"equipo":{"id":"a","recordadoEn":"b"},"id":null,"noSePudoApartar":true,"ok":true})");
}

// With no record the marking error is wrapped as FALLO_ARCHIVO; the count reaching only 1 after
// the later success shows the failed call did not restart.
TEST_F(MensajesDeEquipo, EstrenarDeNuevoMarcaYReinicia) {
    EXPECT_EQ(
        atender(R"({"tipo":"equipo","accion":"estrenar_de_nuevo","id":2})"),
        R"({"error":"FALLO_ARCHIVO","id":2,"mensaje":"No se pudo apartar el equipo: No hay equipo recordado","ok":false})");
    EXPECT_FALSE(std::filesystem::exists(archivo()));

    ASSERT_TRUE(recordar_equipo(carpeta_.ruta(), "https://pos.example.com", std::string(ID)));
    EXPECT_EQ(atender(R"({"tipo":"equipo","accion":"estrenar_de_nuevo","id":3})"),
              R"({"id":3,"ok":true})");
    EXPECT_TRUE(leer_equipos(carpeta_.ruta()).at("https://pos.example.com").apartar);
    EXPECT_EQ(reinicios(), 1);
}

// reabrir restarts without touching any file.
TEST_F(MensajesDeEquipo, ReabrirSoloReinicia) {
    EXPECT_EQ(atender(R"({"tipo":"equipo","accion":"reabrir","id":"x"})"),
              R"({"id":"x","ok":true})");
    EXPECT_EQ(reinicios(), 1);
    EXPECT_FALSE(std::filesystem::exists(archivo()));
}

// A null id is written as null, quotes are escaped and UTF-8 is kept; equipo_a_json leaves out
// both flags, giving only id and recordadoEn.
TEST(RespuestasDeEquipo, FormaDeLasPiezas) {
    EXPECT_EQ(responder_error(nullptr, "X_Y", "ñ \"z\""),
              R"({"error":"X_Y","id":null,"mensaje":"ñ \"z\"","ok":false})");
    EXPECT_EQ(equipo_a_json(Equipo{
                  .id = "a", .recordado_en = "b", .apartar = true, .no_se_pudo_apartar = true}),
              (nlohmann::json{{"id", "a"}, {"recordadoEn", "b"}}));
}

}  // namespace

}  // namespace caja::equipo
