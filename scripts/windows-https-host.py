#!/usr/bin/env python3
"""The HTTPS host of the Windows transport tests, on loopback only.

Usage: windows-https-host.py CERT KEY FOLDER [--proxy]
Serves the files under FOLDER with their length declared, /undeclared/PATH
without it (the body ends with the connection), a file beside which lies
FILE.stall with its length declared but only half of it sent before the host
waits for the client to go, 404 for anything else. With --proxy it is an HTTP proxy instead, whose
every CONNECT tunnel ends in this host's TLS, whatever the host named: a
program with a compiled-in origin reaches it through the system's proxy
setting. Prints its port, then serves until killed.
"""
import http.server
import os
import socketserver
import ssl
import sys
import urllib.parse

cert, key, folder = sys.argv[1:4]
proxy = "--proxy" in sys.argv[4:]


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        # A server takes the absolute form of a target too: Wine's WinHTTP
        # sends it inside a proxy's tunnel.
        target = self.path
        if not target.startswith("/"):
            target = urllib.parse.urlsplit(target).path or "/"
        target = urllib.parse.unquote(target.split("?", 1)[0])
        declared = not target.startswith("/undeclared/")
        if not declared:
            target = target[len("/undeclared"):]
        relative = os.path.normpath(target.lstrip("/"))
        path = os.path.join(folder, relative)
        if relative.startswith("..") or os.path.isabs(relative) or not os.path.isfile(path):
            self.send_error(404)
            return
        stall = os.path.isfile(path + ".stall")
        with open(path, "rb") as f:
            body = f.read()
        self.send_response(200)
        if declared:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if stall:
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            self.rfile.read()  # until the client closes the connection
            return
        self.wfile.write(body)

    def log_message(self, format, *args):
        # Each request and its status, on standard error (the suite keeps it).
        sys.stderr.write("%s\n" % (format % args))


context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)


class Tunnel(socketserver.StreamRequestHandler):
    def handle(self):
        request = self.rfile.readline()
        sys.stderr.write("proxy: %s\n" % request.decode("latin-1").strip())
        while self.rfile.readline() not in (b"\r\n", b"\n", b""):
            pass
        if not request.startswith(b"CONNECT "):
            self.wfile.write(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
            return
        self.wfile.write(b"HTTP/1.1 200 Connection established\r\n\r\n")
        self.wfile.flush()
        try:
            tls = context.wrap_socket(self.connection, server_side=True)
        except (ssl.SSLError, OSError):
            return
        Handler(tls, self.client_address, self.server)


if proxy:
    server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), Tunnel)
    server.daemon_threads = True
else:
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
