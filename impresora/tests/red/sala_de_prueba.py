"""The store's API and relay for the agent's tests, on loopback only.

Both speak through an independent WebSocket implementation (python3-websockets), so the agent is
tested against a peer that shares no code with it. Orders arrive on stdin, one JSON object per
line; every event goes to stdout, one JSON object per line with the monotonic time "t":

  listo       {"api": port, "api_tls": port, "ws": port, "wss": port}
  pedido      an API request: "linea" (the request line), "encabezados", "cuerpo"
  conexion    a relay connection: "ruta" (path and query)
  mensaje     a text message the relay received: "texto"; "binario" for a binary one
  cierre      a relay connection ended: "codigo" (1005 when the close carried no status)
  hecho       an order was carried out: "orden", "alcanzadas" (connections it reached)

Orders:
  {"orden": "boleto", "estado": 200, "cuerpo": "..."}  how the API answers from now on;
                                                       "estado": 0 drops the connection unanswered
  {"orden": "enviar", "texto": "..."}                  a text message to every open connection
  {"orden": "pong", "activo": false}                   whether "ping" is answered with "pong"
  {"orden": "cortar"}                                  every open connection dropped, no close frame
"""

import asyncio
import http.server
import json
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
    emitir("hecho", orden=orden["orden"], alcanzadas=alcanzadas)


async def principal():
    certificado, clave = sys.argv[1], sys.argv[2]
    tls = contexto_tls(certificado, clave)
    opciones = dict(ping_interval=None, max_size=None, compression=None)
    plano = await websockets.serve(atender, "127.0.0.1", 0, **opciones)
    cifrado = await websockets.serve(atender, "127.0.0.1", 0, ssl=tls, **opciones)
    emitir("listo", api=servir_api(None), api_tls=servir_api(tls),
           ws=plano.sockets[0].getsockname()[1], wss=cifrado.sockets[0].getsockname()[1])
    lector = asyncio.StreamReader(limit=64 * 1024 * 1024)
    bucle = asyncio.get_running_loop()
    await bucle.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(lector), sys.stdin)
    while True:
        linea = await lector.readline()
        if not linea:
            return
        await obedecer(json.loads(linea))


asyncio.run(principal())
