"""A TLS server on 127.0.0.1 for the update check's tests.

Usage: local_tls_server.py CERT KEY
Prints its port on the first line, then answers every TLS connection with a version file
("321") until standard input closes or a minute has passed, whichever comes first.
"""

import select
import socket
import ssl
import sys
import time

REPLY = b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n321\r\n"


def main() -> int:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[1], sys.argv[2])
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    print(listener.getsockname()[1], flush=True)
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        ready, _, _ = select.select([listener, sys.stdin], [], [], 0.2)
        if sys.stdin in ready:
            return 0  # the test has finished
        if listener not in ready:
            continue
        connection, _ = listener.accept()
        connection.settimeout(5)
        try:
            with context.wrap_socket(connection, server_side=True) as tls:
                tls.recv(4096)
                tls.sendall(REPLY)
        except (ssl.SSLError, OSError):
            connection.close()  # the client refused us: that is what the test wants
    return 0


if __name__ == "__main__":
    sys.exit(main())
