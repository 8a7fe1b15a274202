#!/usr/bin/env python3
"""Loopback HTTP(S) server for the updater's tests.

Serves the routes described in ROOT/routes.json, read anew for every request:
  {"/path": {"status": 200, "body": "text" | "body_file": "name",
             "headers": {"K": "V"}, "content_length": "auto" | "none" | "<raw>",
             "chunks": [sizes], "delay_ms": 0, "trickle_bytes": 1, "cut_after": n,
             "location": "url", "wait_for": "gate file"}}
Every request is appended to ROOT/requests.log as one JSON line.
Prints the bound port on the first line of its output.
"""
import argparse
import json
import os
import socket
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOG_LOCK = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = "."

    def log_message(self, *args):
        pass

    def record(self):
        entry = {"method": self.command, "path": self.path,
                 "headers": {k.lower(): v for k, v in self.headers.items()}}
        with LOG_LOCK:
            with open(os.path.join(self.root, "requests.log"), "a") as log:
                log.write(json.dumps(entry) + "\n")

    def routes(self):
        try:
            with open(os.path.join(self.root, "routes.json")) as f:
                return json.load(f)
        except (OSError, ValueError):
            return {}

    def do_GET(self):
        self.record()
        path = self.path.split("?", 1)[0]
        route = self.routes().get(path)
        if route is None:
            route = {"status": 404, "body": ""}
        if "wait_for" in route:
            # Holds the answer back until the test releases it.
            gate = os.path.join(self.root, route["wait_for"])
            deadline = time.time() + 60
            while not os.path.exists(gate) and time.time() < deadline:
                time.sleep(0.01)
        if "body_file" in route:
            with open(os.path.join(self.root, route["body_file"]), "rb") as f:
                body = f.read()
        else:
            body = route.get("body", "").encode("utf-8")
        status = int(route.get("status", 200))
        delay = route.get("delay_ms", 0) / 1000.0
        self.send_response_only(status, route.get("reason"))
        for name, value in route.get("headers", {}).items():
            self.send_header(name, value)
        if "location" in route:
            self.send_header("Location", route["location"])
        self.send_header("Connection", "close")
        chunks = route.get("chunks")
        length = route.get("content_length", "auto")
        if chunks is not None:
            self.send_header("Transfer-Encoding", "chunked")
        elif length == "auto":
            self.send_header("Content-Length", str(len(body)))
        elif length != "none":
            self.send_header("Content-Length", length)
        self.end_headers()
        self.wfile.flush()
        cut = route.get("cut_after")
        if cut is not None and chunks is None:
            body = body[:cut]
        try:
            if chunks is not None:
                offset = 0
                for size in chunks:
                    piece = body[offset:offset + size]
                    offset += size
                    if not piece:
                        continue
                    self.wfile.write(b"%x\r\n" % len(piece))
                    if cut is not None and offset > cut:
                        # Break off inside this chunk.
                        self.wfile.write(piece[:max(0, len(piece) - (offset - cut))])
                        break
                    self.wfile.write(piece + b"\r\n")
                    self.wfile.flush()
                    if delay:
                        time.sleep(delay)
                else:
                    self.wfile.write(b"0\r\n\r\n")
            elif delay:
                step = max(1, int(route.get("trickle_bytes", 1)))
                for i in range(0, len(body), step):
                    self.wfile.write(body[i:i + step])
                    self.wfile.flush()
                    time.sleep(delay)
            else:
                self.wfile.write(body)
            self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass
        self.close_connection = True
        if cut is not None:
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    Handler.root = args.root
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    sys.stdout.write("%d\n" % server.server_address[1])
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
