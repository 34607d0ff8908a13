#!/usr/bin/env python3
"""Helpers of scripts/exit-stress.sh, on 127.0.0.1 only.

  free-port                  print a port on which nothing listens (connections are refused)
  serve hang                 a proxy that accepts every connection and never answers
  serve tls CERT KEY         a proxy that accepts every CONNECT, speaks TLS with CERT inside the
                             tunnel and answers each request with a small JSON body after a short,
                             random delay, keeping the connection open for the next one
  close-window DISPLAY PID   ask the X window of process PID to close, as a window manager's
                             close button does (WM_DELETE_WINDOW)

The services print their port on the first line of standard output and run until they are ended.
"""
import ctypes
import ctypes.util
import random
import socket
import ssl
import sys
import threading
import time


def listener():
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.bind(("127.0.0.1", 0))
    sock.listen(256)
    return sock


def free_port():
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.bind(("127.0.0.1", 0))
    port = sock.getsockname()[1]
    sock.close()
    print(port, flush=True)


def read_head(conn, pending=b""):
    """The request head up to its blank line and the bytes after it; None when the peer went away."""
    data = pending
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(65536)
        if not chunk:
            return None
        data += chunk
        if len(data) > 1 << 20:
            return None
    head, _, rest = data.partition(b"\r\n\r\n")
    return head, rest


def body_length(head):
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            try:
                return int(value.strip())
            except ValueError:
                return 0
    return 0


def hold(conn):
    try:
        while conn.recv(65536):
            pass
    except OSError:
        pass
    finally:
        conn.close()


def answer_over_tls(conn, context):
    try:
        head = read_head(conn)
        if head is None or not head[0].upper().startswith(b"CONNECT "):
            return
        conn.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
        tls = context.wrap_socket(conn, server_side=True)
        pending = b""
        while True:
            request = read_head(tls, pending)
            if request is None:
                return
            head, pending = request
            length = body_length(head)
            while len(pending) < length:
                chunk = tls.recv(65536)
                if not chunk:
                    return
                pending += chunk
            pending = pending[length:]
            time.sleep(random.uniform(0.0, 0.3))
            body = b'{"items":[],"totalNumberOfItems":0}'
            tls.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                        + str(len(body)).encode() + b"\r\n\r\n" + body)
    except (OSError, ssl.SSLError):
        pass
    finally:
        conn.close()


def serve(kind, cert=None, key=None):
    sock = listener()
    print(sock.getsockname()[1], flush=True)
    context = None
    if kind == "tls":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
    while True:
        conn, _ = sock.accept()
        if kind == "hang":
            target, args = hold, (conn,)
        else:
            target, args = answer_over_tls, (conn, context)
        threading.Thread(target=target, args=args, daemon=True).start()


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]


def close_window(display_name, pid):
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                               ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                               ctypes.POINTER(ctypes.c_uint)]
    x11.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long,
                                       ctypes.c_long, ctypes.c_int, ctypes.c_ulong,
                                       ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
                                       ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                       ctypes.POINTER(ctypes.c_void_p)]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(XEvent)]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    display = x11.XOpenDisplay(display_name.encode())
    if not display:
        return 1
    wm_pid = x11.XInternAtom(display, b"_NET_WM_PID", 0)
    protocols = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    delete = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)

    def window_pid(window):
        actual_type, actual_format = ctypes.c_ulong(), ctypes.c_int()
        count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        if x11.XGetWindowProperty(display, window, wm_pid, 0, 1, 0, 6, ctypes.byref(actual_type),
                                  ctypes.byref(actual_format), ctypes.byref(count), ctypes.byref(after),
                                  ctypes.byref(data)) != 0 or not data.value:
            return None
        value = ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[0] if count.value else None
        x11.XFree(data)
        return value

    root, parent = ctypes.c_ulong(), ctypes.c_ulong()
    children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    found = 0
    if x11.XQueryTree(display, x11.XDefaultRootWindow(display), ctypes.byref(root), ctypes.byref(parent),
                      ctypes.byref(children), ctypes.byref(count)):
        for i in range(count.value):
            window = children[i]
            if window_pid(window) != pid:
                continue
            event = XEvent()
            event.client.type = 33  # ClientMessage
            event.client.window = window
            event.client.message_type = protocols
            event.client.format = 32
            event.client.data[0] = delete
            x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
            found += 1
        if children:
            x11.XFree(children)
    x11.XFlush(display)
    x11.XCloseDisplay(display)
    return 0 if found else 1


def main(args):
    if args[:1] == ["free-port"]:
        free_port()
        return 0
    if args[:2] == ["serve", "hang"]:
        serve("hang")
    if args[:2] == ["serve", "tls"] and len(args) == 4:
        serve("tls", args[2], args[3])
    if args[:1] == ["close-window"] and len(args) == 3:
        return close_window(args[1], int(args[2]))
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
