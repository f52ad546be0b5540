#!/usr/bin/env python3
"""The HTTPS host of the Windows transport tests, on loopback only.

Usage: windows-https-host.py CERT KEY FOLDER
Serves the files under FOLDER with their length declared, /undeclared/PATH
without it (the body ends with the connection), 404 for anything else.
Prints its port, then serves until killed.
"""
import http.server
import os
import ssl
import sys
import urllib.parse

cert, key, folder = sys.argv[1:4]


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        target = urllib.parse.unquote(self.path.split("?", 1)[0])
        declared = not target.startswith("/undeclared/")
        if not declared:
            target = target[len("/undeclared"):]
        relative = os.path.normpath(target.lstrip("/"))
        path = os.path.join(folder, relative)
        if relative.startswith("..") or os.path.isabs(relative) or not os.path.isfile(path):
            self.send_error(404)
            return
        with open(path, "rb") as f:
            body = f.read()
        self.send_response(200)
        if declared:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
