"""The tests' update site: serves the files of one folder on a loopback port, over HTTPS when
given a certificate and key, and writes down every request it gets.

A file NAME.redir makes NAME a redirect to the address it holds. The port goes to standard
output once the site listens.

    sitio_de_actualizaciones.py FOLDER REQUEST_LOG [CERTIFICATE KEY]
"""
import http.server
import os
import ssl
import sys

carpeta, registro = sys.argv[1], sys.argv[2]


class Sitio(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        # Written down before the answer: a test reads the log once its client has the answer.
        with open(registro, "a", encoding="utf-8") as archivo:
            archivo.write(f"{self.path} {self.headers.get('User-Agent')}\n")
        ruta = os.path.join(carpeta, self.path.lstrip("/"))
        if os.path.isfile(ruta + ".redir"):
            with open(ruta + ".redir", encoding="utf-8") as archivo:
                destino = archivo.read().strip()
            self.send_response(302)
            self.send_header("Location", destino)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if not os.path.isfile(ruta):
            self.send_error(404)
            return
        with open(ruta, "rb") as archivo:
            cuerpo = archivo.read()
        self.send_response(200)
        self.send_header("Content-Length", str(len(cuerpo)))
        self.end_headers()
        self.wfile.write(cuerpo)

    def log_message(self, *argumentos):
        pass


servidor = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Sitio)
if len(sys.argv) > 4:
    contexto = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    contexto.load_cert_chain(sys.argv[3], sys.argv[4])
    servidor.socket = contexto.wrap_socket(servidor.socket, server_side=True)
print(servidor.server_address[1], flush=True)
servidor.serve_forever()
