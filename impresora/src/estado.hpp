#pragma once

#include <cstdint>
#include <string_view>

// A printer's condition in the spooler's own terms, and the one word the page shows for it.
// The bits are the Windows spooler's (PRINTER_INFO_2 Attributes and Status); other systems
// translate their printer state into them so the rule below is written once.
namespace impresora {

// Attributes.
inline constexpr std::uint32_t ATRIBUTO_TRABAJAR_SIN_CONEXION = 0x400;  // WORK_OFFLINE

// Status.
inline constexpr std::uint32_t ESTADO_PAUSADA = 0x1;              // PAUSED
inline constexpr std::uint32_t ESTADO_CON_ERROR = 0x2;            // ERROR
inline constexpr std::uint32_t ESTADO_PAPEL_ATASCADO = 0x8;       // PAPER_JAM
inline constexpr std::uint32_t ESTADO_SIN_PAPEL = 0x10;           // PAPER_OUT
inline constexpr std::uint32_t ESTADO_SIN_CONEXION = 0x80;        // OFFLINE
inline constexpr std::uint32_t ESTADO_IMPRIMIENDO = 0x400;        // PRINTING
inline constexpr std::uint32_t ESTADO_BANDEJA_LLENA = 0x800;      // OUTPUT_BIN_FULL
inline constexpr std::uint32_t ESTADO_NO_DISPONIBLE = 0x1000;     // NOT_AVAILABLE
inline constexpr std::uint32_t ESTADO_POCO_TONER = 0x20000;       // TONER_LOW
inline constexpr std::uint32_t ESTADO_SIN_TONER = 0x40000;        // NO_TONER
inline constexpr std::uint32_t ESTADO_PUERTA_ABIERTA = 0x400000;  // DOOR_OPEN

inline constexpr std::string_view PALABRA_SIN_CONEXION = "sin conexión";
inline constexpr std::string_view PALABRA_SIN_PAPEL = "sin papel";
inline constexpr std::string_view PALABRA_PAUSADA = "pausada";
inline constexpr std::string_view PALABRA_CON_ERROR = "con error";
inline constexpr std::string_view PALABRA_LISTA = "lista";

// The first word that applies: offline, out of paper, paused, in error, else ready. No other
// bit counts: a jammed or busy printer reads "lista".
std::string_view palabra_de_estado(std::uint32_t atributos, std::uint32_t estado);

}  // namespace impresora
