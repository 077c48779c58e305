// Build tool: writes a C++ header that holds files as byte arrays, so the program carries them
// inside its executable. With --brotli every file is stored brotli-compressed.
//
//   incrustar [--brotli] SALIDA NOMBRE CARPETA ARCHIVO...
//
// The header defines caja::contexto::incrustado::NOMBRE, an array of ArchivoIncrustado whose
// paths are each file's path from CARPETA with a leading "/".

#include <brotli/encode.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

std::optional<Bytes> leer(const std::filesystem::path& ruta) {
    std::ifstream entrada(ruta, std::ios::binary);
    if (!entrada) {
        return std::nullopt;
    }
    Bytes bytes{std::istreambuf_iterator<char>(entrada), std::istreambuf_iterator<char>()};
    if (entrada.bad()) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<Bytes> comprimir(const Bytes& crudo) {
    Bytes salida(BrotliEncoderMaxCompressedSize(crudo.size()));
    std::size_t largo = salida.size();
    if (salida.empty() ||
        !BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                               crudo.size(), crudo.data(), &largo, salida.data())) {
        return std::nullopt;
    }
    salida.resize(largo);
    return salida;
}

std::string arreglo(std::string_view nombre, const Bytes& bytes) {
    std::ostringstream texto;
    texto << "inline constexpr std::uint8_t " << nombre << "[] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        texto << (i % 16 == 0 ? "\n    " : " ") << static_cast<unsigned>(bytes[i]) << ",";
    }
    texto << "\n};\n";
    return texto.str();
}

// A path as a C++ string literal: only characters that need no escape are accepted.
std::optional<std::string> literal(const std::string& ruta) {
    for (char c : ruta) {
        if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') {
            return std::nullopt;
        }
    }
    return "\"" + ruta + "\"";
}

int fallar(const std::string& texto) {
    std::fprintf(stderr, "incrustar: %s\n", texto.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> argumentos(argv + 1, argv + argc);
    bool brotli = !argumentos.empty() && argumentos.front() == "--brotli";
    if (brotli) {
        argumentos.erase(argumentos.begin());
    }
    if (argumentos.size() < 4) {
        return fallar("uso: incrustar [--brotli] SALIDA NOMBRE CARPETA ARCHIVO...");
    }
    const std::filesystem::path salida = argumentos[0];
    const std::string nombre = argumentos[1];
    const std::filesystem::path carpeta = argumentos[2];

    std::string arreglos;
    std::string tabla;
    for (std::size_t i = 3; i < argumentos.size(); ++i) {
        const std::filesystem::path archivo = argumentos[i];
        std::optional<Bytes> bytes = leer(archivo);
        if (!bytes) {
            return fallar("no se pudo leer " + archivo.string());
        }
        if (brotli && !(bytes = comprimir(*bytes))) {
            return fallar("no se pudo comprimir " + archivo.string());
        }
        std::string ruta_incrustada = "/";
        ruta_incrustada += archivo.lexically_relative(carpeta).generic_string();
        std::optional<std::string> ruta = literal(ruta_incrustada);
        if (!ruta) {
            return fallar("ruta que no cabe en un literal: " + archivo.string());
        }
        std::string datos = nombre + "_" + std::to_string(i - 3);
        arreglos += arreglo(datos, *bytes);
        tabla += "    ArchivoIncrustado{" + *ruta + ", " + datos + "},\n";
    }

    std::ofstream escritura(salida, std::ios::binary | std::ios::trunc);
    escritura << "// Generated at build time by incrustar; do not edit.\n#pragma once\n\n"
              << "#include <array>\n#include <cstdint>\n\n"
              << "#include \"caja/src/contexto/archivo_incrustado.hpp\"\n\n"
              << "namespace caja::contexto::incrustado {\n\n"
              << arreglos << "\ninline constexpr std::array<ArchivoIncrustado, "
              << argumentos.size() - 3 << "> " << nombre << "{\n"
              << tabla << "};\n\n}  // namespace caja::contexto::incrustado\n";
    escritura.close();
    if (!escritura) {
        return fallar("no se pudo escribir " + salida.string());
    }
    return 0;
}
