"""The store's API and relay for the agent's tests, on loopback only.

Both speak through an independent WebSocket implementation (python3-websockets), so the agent is
tested against a peer that shares no code with it. Orders arrive on stdin, one JSON object per
line; every event goes to stdout, one JSON object per line with the monotonic time "t":

  listo       {"api": port, "api_tls": port, "ws": port, "wss": port, "crudo": port,
               "crudo_tls": port}
  pedido      an API request: "linea" (the request line), "encabezados", "cuerpo"
  conexion    a relay connection: "ruta" (path and query)
  mensaje     a text message the relay received: "texto"; "binario" for a binary one
  cierre      a relay connection ended: "codigo" (1005 when the close carried no status); on the
              raw relay: the agent's close frame arrived
  fin         the agent ended the TCP connection of the raw relay
  hecho       an order was carried out: "orden", "alcanzadas" (connections it reached)

Orders:
  {"orden": "boleto", "estado": 200, "cuerpo": "..."}  how the API answers from now on;
                                                       "estado": 0 drops the connection unanswered
  {"orden": "enviar", "texto": "..."}                  a text message to every open connection
  {"orden": "pong", "activo": false}                   whether "ping" is answered with "pong"
  {"orden": "cortar"}                                  every open connection dropped, no close frame
  {"orden": "crudo", "datos": base64}                  the bytes as they are to every connection of
                                                       the raw relay
  {"orden": "nada"}                                    nothing but its "hecho": every event
                                                       written before the order came precedes it

The raw relay ("crudo", and "crudo_tls" behind TLS) answers the opening handshake and then only listens: it sends what it is
told, never answers a close frame or a ping and never ends the TCP connection, the way a broken
or hostile relay may behave.
"""

import asyncio
import base64
import hashlib
import http.server
import json
import socket
import ssl
import sys
import threading
import time

import websockets

_salida = threading.Lock()


def emitir(evento, **datos):
    datos["evento"] = evento
    datos["t"] = time.monotonic()
    with _salida:
        sys.stdout.write(json.dumps(datos) + "\n")
        sys.stdout.flush()


class Estado:
    respuesta = (200, '{"boleto":"boleto-de-prueba"}')
    pong = True
    conexiones = set()


def contexto_tls(certificado, clave):
    contexto = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    contexto.load_cert_chain(certificado, clave)
    return contexto


class Api(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *argumentos):
        pass

    def do_POST(self):
        largo = int(self.headers.get("content-length", "0"))
        cuerpo = self.rfile.read(largo).decode("utf-8", "replace")
        emitir("pedido", linea=self.requestline,
               encabezados=[[k.lower(), v] for k, v in self.headers.items()], cuerpo=cuerpo)
        estado, texto = Estado.respuesta
        if estado == 0:
            self.close_connection = True
            self.connection.shutdown(2)
            return
        datos = texto.encode("utf-8")
        self.send_response(estado)
        self.send_header("content-type", "application/json")
        self.send_header("content-length", str(len(datos)))
        self.end_headers()
        self.wfile.write(datos)

    do_GET = do_POST


def servir_api(tls):
    servidor = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Api)
    servidor.daemon_threads = True
    if tls:
        servidor.socket = tls.wrap_socket(servidor.socket, server_side=True)
    threading.Thread(target=servidor.serve_forever, daemon=True).start()
    return servidor.server_address[1]


async def atender(conexion, ruta=None):
    emitir("conexion", ruta=conexion.path)
    Estado.conexiones.add(conexion)
    try:
        async for mensaje in conexion:
            if isinstance(mensaje, bytes):
                emitir("mensaje", binario=len(mensaje))
                continue
            emitir("mensaje", texto=mensaje)
            if mensaje == "ping" and Estado.pong:
                await conexion.send("pong")
    except websockets.ConnectionClosed:
        pass
    finally:
        Estado.conexiones.discard(conexion)
        emitir("cierre", codigo=conexion.close_code)


class Crudo:
    candado = threading.Lock()
    colas = {}  # the pending writes of each open connection
    retenidas = []  # never closed, never collected: the TCP connection stays open


def marcos(entrada):
    """Takes the agent's complete frames off the front of the buffer: (opcode, payload)."""
    while len(entrada) >= 2:
        largo, inicio = entrada[1] & 0x7F, 2
        if largo >= 126:
            ancho = 2 if largo == 126 else 8
            if len(entrada) < 2 + ancho:
                return
            largo, inicio = int.from_bytes(entrada[2:2 + ancho], "big"), 2 + ancho
        mascara = bytes(entrada[inicio:inicio + 4]) if entrada[1] & 0x80 else b""
        fin = inicio + len(mascara) + largo
        if len(entrada) < fin:
            return
        datos = entrada[inicio + len(mascara):fin]
        if mascara:
            datos = bytes(b ^ mascara[i % 4] for i, b in enumerate(datos))
        codigo = entrada[0] & 0x0F
        del entrada[:fin]
        yield codigo, bytes(datos)


def abrir_crudo(conexion, entrada):
    """Reads the upgrade request and accepts it; false when the agent went away first."""
    while b"\r\n\r\n" not in entrada:
        trozo = conexion.recv(65536)
        if not trozo:
            return False
        entrada += trozo
    fin = entrada.index(b"\r\n\r\n")
    lineas = entrada[:fin].decode("latin-1").split("\r\n")
    del entrada[:fin + 4]
    encabezados = [[k.strip().lower(), v.strip()] for k, v in
                   (linea.split(":", 1) for linea in lineas[1:] if ":" in linea)]
    partes = lineas[0].split(" ")
    emitir("conexion", ruta=partes[1] if len(partes) > 1 else "", linea=lineas[0],
           encabezados=encabezados)
    llave = dict(encabezados).get("sec-websocket-key", "")
    acepta = base64.b64encode(hashlib.sha1(
        (llave + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11").encode()).digest()).decode()
    conexion.sendall(("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                      "Connection: Upgrade\r\nSec-WebSocket-Accept: " + acepta +
                      "\r\n\r\n").encode())
    return True


def atender_crudo(conexion, tls):
    # One thread does both the reading and the writing: a TLS connection is not shared.
    Crudo.retenidas.append(conexion)
    cola = []
    try:
        if tls:
            conexion = tls.wrap_socket(conexion, server_side=True)
            Crudo.retenidas.append(conexion)
        entrada = bytearray()
        if not abrir_crudo(conexion, entrada):
            return
        with Crudo.candado:
            Crudo.colas[id(cola)] = cola
        conexion.settimeout(0.02)
        while True:
            with Crudo.candado:
                salientes, cola[:] = list(cola), []
            for datos in salientes:
                conexion.settimeout(None)
                conexion.sendall(datos)
                conexion.settimeout(0.02)
            try:
                trozo = conexion.recv(65536)
            except (socket.timeout, ssl.SSLWantReadError):
                continue
            if not trozo:
                return
            entrada += trozo
            for codigo, datos in marcos(entrada):
                if codigo == 1:
                    emitir("mensaje", texto=datos.decode("utf-8", "replace"))
                elif codigo == 8:
                    emitir("cierre", codigo=int.from_bytes(datos[:2], "big")
                           if len(datos) >= 2 else 1005)
    except OSError:
        pass
    finally:
        with Crudo.candado:
            Crudo.colas.pop(id(cola), None)
        emitir("fin")


def servir_crudo(tls):
    escucha = socket.create_server(("127.0.0.1", 0))

    def aceptar():
        while True:
            conexion, _ = escucha.accept()
            threading.Thread(target=atender_crudo, args=(conexion, tls), daemon=True).start()

    threading.Thread(target=aceptar, daemon=True).start()
    return escucha.getsockname()[1]


def enviar_crudo(datos):
    with Crudo.candado:
        for cola in Crudo.colas.values():
            cola.append(datos)
        return len(Crudo.colas)


async def obedecer(orden):
    alcanzadas = 0
    if orden["orden"] == "boleto":
        Estado.respuesta = (orden["estado"], orden.get("cuerpo", ""))
    elif orden["orden"] == "pong":
        Estado.pong = orden["activo"]
    elif orden["orden"] == "enviar":
        for conexion in list(Estado.conexiones):
            try:
                await conexion.send(orden["texto"])
                alcanzadas += 1
            except websockets.ConnectionClosed:
                pass
    elif orden["orden"] == "cortar":
        for conexion in list(Estado.conexiones):
            conexion.transport.abort()
            alcanzadas += 1
    elif orden["orden"] == "crudo":
        alcanzadas = enviar_crudo(base64.b64decode(orden["datos"]))
    emitir("hecho", orden=orden["orden"], alcanzadas=alcanzadas)


async def principal():
    certificado, clave = sys.argv[1], sys.argv[2]
    tls = contexto_tls(certificado, clave)
    opciones = dict(ping_interval=None, max_size=None, compression=None)
    plano = await websockets.serve(atender, "127.0.0.1", 0, **opciones)
    cifrado = await websockets.serve(atender, "127.0.0.1", 0, ssl=tls, **opciones)
    emitir("listo", api=servir_api(None), api_tls=servir_api(tls),
           ws=plano.sockets[0].getsockname()[1], wss=cifrado.sockets[0].getsockname()[1],
           crudo=servir_crudo(None), crudo_tls=servir_crudo(tls))
    lector = asyncio.StreamReader(limit=64 * 1024 * 1024)
    bucle = asyncio.get_running_loop()
    await bucle.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(lector), sys.stdin)
    while True:
        linea = await lector.readline()
        if not linea:
            return
        await obedecer(json.loads(linea))


asyncio.run(principal())
