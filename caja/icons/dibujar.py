#!/usr/bin/env python3
"""Draws the program's icon (a receipt coming out of a register) and writes every icon file.

Run once after changing the drawing: `python3 caja/icons/dibujar.py`. The build uses the files
this writes, which are committed; it never runs this script. Only the standard library is used, and
the output is byte for byte the same on every run.
"""

import os
import struct
import zlib

CARPETA = os.path.dirname(os.path.abspath(__file__))

# Colours as (red, green, blue).
CUERPO = (0x2C, 0x4A, 0x6B)
RANURA = (0x15, 0x24, 0x33)
PAPEL = (0xFF, 0xFF, 0xFF)
BORDE_DEL_PAPEL = (0xB8, 0xC2, 0xCC)
RENGLON = (0x8A, 0x96, 0xA3)
PANTALLA = (0x7F, 0xD4, 0xA8)
TECLA = (0x9D, 0xB4, 0xCC)
CAJON = (0x23, 0x3C, 0x57)


def rectangulo_redondeado(x, y, izq, arr, der, aba, radio):
    if x < izq or x > der or y < arr or y > aba:
        return False
    cx = min(max(x, izq + radio), der - radio)
    cy = min(max(y, arr + radio), aba - radio)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radio * radio


def borde_rasgado(x):
    """Top edge of the receipt: a zig-zag, as if torn off."""
    periodo = 0.088
    fase = ((x - 0.27) / periodo) % 1.0
    return 0.075 + 0.028 * abs(2.0 * fase - 1.0)


def dentro_del_papel(x, y, margen):
    return (0.27 - margen <= x <= 0.73 + margen and borde_rasgado(x) - margen <= y <= 0.57)


def color_en(x, y):
    """Colour of the point (x, y) of the unit square, or None where the icon is transparent."""
    color = None
    if rectangulo_redondeado(x, y, 0.06, 0.52, 0.94, 0.94, 0.09):
        color = CUERPO
        if 0.86 <= y <= 0.875 and 0.12 <= x <= 0.88:
            color = CAJON
        elif rectangulo_redondeado(x, y, 0.15, 0.65, 0.50, 0.78, 0.025):
            color = PANTALLA
        else:
            for fila in range(2):
                for columna in range(3):
                    izq = 0.57 + columna * 0.11
                    arr = 0.645 + fila * 0.095
                    if rectangulo_redondeado(x, y, izq, arr, izq + 0.08, arr + 0.07, 0.015):
                        color = TECLA
    if rectangulo_redondeado(x, y, 0.20, 0.545, 0.80, 0.60, 0.02):
        color = RANURA
    if dentro_del_papel(x, y, 0.018):
        color = BORDE_DEL_PAPEL
        if dentro_del_papel(x, y, 0.0):
            color = PAPEL
            for numero, largo in enumerate((0.30, 0.22, 0.30, 0.16)):
                arriba = 0.19 + numero * 0.085
                if arriba <= y <= arriba + 0.035 and 0.35 <= x <= 0.35 + largo:
                    color = RENGLON
    return color


def dibujar(lado):
    """Rows of RGBA bytes, top to bottom, averaging a grid of samples per pixel."""
    muestras = 8 if lado <= 64 else 4
    filas = []
    for py in range(lado):
        fila = bytearray()
        for px in range(lado):
            rojo = verde = azul = opaco = 0
            for sy in range(muestras):
                for sx in range(muestras):
                    x = (px + (sx + 0.5) / muestras) / lado
                    y = (py + (sy + 0.5) / muestras) / lado
                    color = color_en(x, y)
                    if color is not None:
                        rojo += color[0]
                        verde += color[1]
                        azul += color[2]
                        opaco += 1
            total = muestras * muestras
            if opaco == 0:
                fila += bytes(4)
            else:
                fila += bytes((round(rojo / opaco), round(verde / opaco), round(azul / opaco),
                               round(255 * opaco / total)))
        filas.append(bytes(fila))
    return filas


def png(lado, filas):
    def bloque(tipo, datos):
        cuerpo = tipo + datos
        return struct.pack(">I", len(datos)) + cuerpo + struct.pack(">I", zlib.crc32(cuerpo))

    cabecera = struct.pack(">IIBBBBB", lado, lado, 8, 6, 0, 0, 0)
    crudo = b"".join(b"\x00" + fila for fila in filas)
    return (b"\x89PNG\r\n\x1a\n" + bloque(b"IHDR", cabecera) +
            bloque(b"IDAT", zlib.compress(crudo, 9)) + bloque(b"IEND", b""))


def ico(imagenes):
    """An icon file whose images are all stored as 32-bit PNG."""
    cabecera = struct.pack("<HHH", 0, 1, len(imagenes))
    directorio = b""
    datos = b""
    desplazamiento = 6 + 16 * len(imagenes)
    for lado, contenido in imagenes:
        medida = 0 if lado == 256 else lado
        directorio += struct.pack("<BBBBHHII", medida, medida, 0, 0, 1, 32, len(contenido),
                                  desplazamiento + len(datos))
        datos += contenido
    return cabecera + directorio + datos


def escribir(nombre, contenido):
    with open(os.path.join(CARPETA, nombre), "wb") as archivo:
        archivo.write(contenido)


def main():
    pngs = {lado: png(lado, dibujar(lado)) for lado in (16, 24, 32, 48, 64, 128, 256)}
    escribir("32x32.png", pngs[32])
    escribir("128x128.png", pngs[128])
    escribir("128x128@2x.png", pngs[256])
    escribir("icon.ico", ico([(lado, pngs[lado]) for lado in (16, 24, 32, 48, 64, 256)]))


if __name__ == "__main__":
    main()
