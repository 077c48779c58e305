#include <windows.h>

#include "caja/src/contexto/icono.hpp"

namespace caja::contexto {

namespace {

// The application's icon group in the executable's resources.
constexpr WORD recurso_del_icono = 32512;

// Releases what loading the icon gave out, on every path.
struct IconoCargado {
    HICON icono = nullptr;
    ICONINFO partes{};

    ~IconoCargado() {
        if (partes.hbmColor) {
            DeleteObject(partes.hbmColor);
        }
        if (partes.hbmMask) {
            DeleteObject(partes.hbmMask);
        }
        if (icono) {
            DestroyIcon(icono);
        }
    }
};

// The bitmap's pixels as 32-bit blue-green-red-alpha rows from top to bottom.
std::optional<std::vector<std::uint8_t>> leer_pixeles(HBITMAP mapa, TamanoDeIcono tamano) {
    std::vector<std::uint8_t> pixeles(std::size_t(tamano.ancho) * tamano.alto * 4);
    BITMAPINFO formato{};
    formato.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    formato.bmiHeader.biWidth = LONG(tamano.ancho);
    formato.bmiHeader.biHeight = -LONG(tamano.alto);
    formato.bmiHeader.biPlanes = 1;
    formato.bmiHeader.biBitCount = 32;
    formato.bmiHeader.biCompression = BI_RGB;
    HDC memoria = CreateCompatibleDC(nullptr);
    int lineas = GetDIBits(memoria, mapa, 0, tamano.alto, pixeles.data(), &formato, DIB_RGB_COLORS);
    if (memoria) {
        DeleteDC(memoria);
    }
    if (lineas != int(tamano.alto)) {
        return std::nullopt;
    }
    return pixeles;
}

}  // namespace

std::optional<Imagen> icono_por_omision() {
    TamanoDeIcono tamano =
        tamano_de_icono(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
    HANDLE cargado = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(recurso_del_icono),
                                IMAGE_ICON, int(tamano.ancho), int(tamano.alto), LR_DEFAULTCOLOR);
    if (cargado == nullptr || cargado == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    IconoCargado icono{.icono = static_cast<HICON>(cargado)};
    // A monochrome icon has no colour bitmap: nothing to build an RGBA image from.
    if (!GetIconInfo(icono.icono, &icono.partes) || !icono.partes.hbmColor) {
        return std::nullopt;
    }
    std::optional<std::vector<std::uint8_t>> pixeles = leer_pixeles(icono.partes.hbmColor, tamano);
    if (!pixeles ||
        !completar_alfa(*pixeles, [&] { return leer_pixeles(icono.partes.hbmMask, tamano); })) {
        return std::nullopt;
    }
    bgra_a_rgba(*pixeles);
    return Imagen{.ancho = tamano.ancho, .alto = tamano.alto, .rgba = std::move(*pixeles)};
}

}  // namespace caja::contexto
