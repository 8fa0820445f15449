#!/usr/bin/env python3
"""The hostile clients of the second hardening table (ONVIF service and server), each bounded.

Starts `tarvix-host serve --onvif-user` on a fresh copy of device/ for each attack and prints one
line of figures: the users file as a link to /dev/zero and as a FIFO, SOAP nesting hidden from a
tag count, a nonce in other Base64 spellings, idle kept-alive connections, and an authenticated
client filling the nonce memory. Usage: onvif-attacks.py TARVIX_HOST [ATTACK...] (the function names)
"""
import base64
import datetime
import hashlib
import http.client
import os
import re
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

LOOPBACK = "127.0.0.1"
USER = "admin"
PASSWORD = "attack-table-password"
START_TIMEOUT_S = 30
SOAP_TYPE = "application/soap+xml; charset=utf-8"
ENVELOPE = '<s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope">'
SECURITY = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd"
UTILITY = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd"
DIGEST = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest"
DEVICE = "http://www.onvif.org/ver10/device/wsdl"
USERS_FILE = "mnt/mtd/onvif/users"


def start(program, root):
    process = subprocess.Popen([program, "--root", root, "serve", "--port", "0", "--onvif-user",
                                "%s:%s" % (USER, PASSWORD)], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               text=True)
    deadline = time.monotonic() + START_TIMEOUT_S
    while time.monotonic() < deadline:
        line = process.stdout.readline()
        found = re.search(r"serve: http://[0-9.]+:(\d+)/", line)
        if found:
            threading.Thread(target=process.stdout.read, daemon=True).start()
            return process, int(found.group(1))
        if not line and process.poll() is not None:
            break
    process.kill()
    raise SystemExit("the server did not start")


def stop(process):
    """SIGINT, then the seconds it took to end (-1: killed after 10 s)."""
    start_time = time.monotonic()
    process.send_signal(signal.SIGINT)
    try:
        process.wait(10)
        return time.monotonic() - start_time
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        return -1


def peak_rss_kib(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return -1


def token(nonce_bytes, user=USER, password=PASSWORD, spelling=None):
    created = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
    digest = base64.b64encode(hashlib.sha1(nonce_bytes + created.encode() + password.encode()).digest()).decode()
    nonce = spelling or base64.b64encode(nonce_bytes).decode()
    return ('<s:Header><Security xmlns="%s"><UsernameToken><Username>%s</Username><Password Type="%s">%s</Password>'
            '<Nonce>%s</Nonce><u:Created xmlns:u="%s">%s</u:Created></UsernameToken></Security></s:Header>'
            % (SECURITY, user, DIGEST, digest, nonce, UTILITY, created))


def soap(header=""):
    return ENVELOPE + header + '<s:Body><GetScopes xmlns="%s"/></s:Body></s:Envelope>' % DEVICE


def post(port, body, timeout=30, connection=None):
    own = connection is None
    connection = connection or http.client.HTTPConnection(LOOPBACK, port, timeout=timeout)
    begun = time.monotonic()
    connection.request("POST", "/onvif/device_service", body=body.encode(), headers={"Content-Type": SOAP_TYPE})
    response = connection.getresponse()
    payload = response.read()
    if own:
        connection.close()
    return response.status, payload, time.monotonic() - begun


def with_server(program, prepare, attack):
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "device")
    with tempfile.TemporaryDirectory() as temp:
        root = os.path.join(temp, "device")
        shutil.copytree(source, root)
        server, port = start(program, root)
        try:
            prepare(root)
            attack(server, port)
        finally:
            if server.poll() is None:
                server.kill()
                server.wait()


def replace_users(root, make):
    path = os.path.join(root, USERS_FILE)
    os.unlink(path)
    make(path)


def users_link(program):
    def attack(server, port):
        status, _, seconds = post(port, soap(token(os.urandom(16), password="wrong")))
        print("1 users file a link to /dev/zero, a token: %d in %.3f s, peak RSS %d KiB; SIGINT stop %.2f s"
              % (status, seconds, peak_rss_kib(server.pid), stop(server)))
    with_server(program, lambda root: replace_users(root, lambda p: os.symlink("/dev/zero", p)), attack)


def users_fifo(program):
    def attack(server, port):
        results = [post(port, soap(token(os.urandom(16))), timeout=10) for _ in range(2)]
        ordinary = http.client.HTTPConnection(LOOPBACK, port, timeout=10)
        ordinary.request("GET", "/api/mode")
        mode = ordinary.getresponse().status
        print("2 users file a FIFO, two tokens: %s; GET /api/mode %d; SIGINT stop %.2f s"
              % (", ".join("%d in %.3f s" % (r[0], r[2]) for r in results), mode, stop(server)))
    with_server(program, lambda root: replace_users(root, os.mkfifo), attack)


def hidden_nesting(program):
    # 14,000 levels behind 7,000 end tags in a comment: 63 KB, within the body cap.
    levels = 14000
    body = "<x><!--" + "</>" * (levels // 2) + "-->" + "<a>" * levels

    def attack(server, port):
        times = [post(port, body)[2] for _ in range(20)]
        status = post(port, body)[0]
        # Two clients send it again and again while an ordinary one asks.
        attackers = [threading.Thread(target=lambda: [post(port, body) for _ in range(100)]) for _ in range(2)]
        for thread in attackers:
            thread.start()
        ordinary = []
        for _ in range(50):
            begun = time.monotonic()
            connection = http.client.HTTPConnection(LOOPBACK, port, timeout=30)
            connection.request("GET", "/api/mode")
            connection.getresponse().read()
            connection.close()
            ordinary.append(time.monotonic() - begun)
        for thread in attackers:
            thread.join()
        print("3 hidden nesting (%d levels, %d bytes): %d in median %.1f ms, max %.1f ms; beside two such clients "
              "an ordinary GET p90 %.1f ms" % (levels, len(body), status, statistics.median(times) * 1e3,
                                               max(times) * 1e3, sorted(ordinary)[44] * 1e3))
    with_server(program, lambda root: None, attack)


def respelled_nonce(program):
    def attack(server, port):
        nonce = os.urandom(16)
        text = base64.b64encode(nonce).decode()
        digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
        high = digits.index(text[-3]) & 0x30
        spellings = [text[:-3] + digits[high | low] + "==" for low in range(16) if digits[high | low] != text[-3]]
        first = post(port, soap(token(nonce)))[0]
        accepted = sum(1 for s in spellings if post(port, soap(token(nonce, spelling=s)))[0] == 200)
        print("4 a nonce taken (%d), then in its %d other spellings: %d accepted" % (first, len(spellings), accepted))
    with_server(program, lambda root: None, attack)


def idle_connections(program):
    count = 300

    def attack(server, port):
        sockets = []
        for _ in range(count):
            s = socket.create_connection((LOOPBACK, port))
            s.sendall(b"GET /api/mode HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
            s.settimeout(10)
            s.recv(4096)
            sockets.append(s)
        times = []
        for _ in range(20):
            begun = time.monotonic()
            connection = http.client.HTTPConnection(LOOPBACK, port, timeout=70)
            connection.request("GET", "/api/mode")
            connection.getresponse().read()
            connection.close()
            times.append(time.monotonic() - begun)
        closed = 0
        for s in sockets:
            s.settimeout(0.01)
            try:
                closed += 1 if s.recv(1) == b"" else 0
            except (socket.timeout, ConnectionResetError):
                pass
            s.close()
        print("5 %d idle kept-alive connections: ordinary client median %.1f ms, max %.1f ms; %d idle ones closed"
              % (count, statistics.median(times) * 1e3, max(times) * 1e3, closed))
    with_server(program, lambda root: None, attack)


def nonce_flood(program):
    tokens = 12000

    def attack(server, port):
        connection = http.client.HTTPConnection(LOOPBACK, port, timeout=30)
        rates = []
        statuses = {}
        begun = time.monotonic()
        for i in range(tokens):
            status = post(port, soap(token(i.to_bytes(16, "big"))), connection=connection)[0]
            statuses[status] = statuses.get(status, 0) + 1
            if (i + 1) % 2000 == 0:
                now = time.monotonic()
                rates.append(2000 / (now - begun))
                begun = now
        other = [post(port, soap(token(os.urandom(16), user="viewer", password="x")))[2] for _ in range(50)]
        print("9 %d tokens of one user: answers %s; per 2,000: %s tokens/s; another client median %.2f ms, max %.2f ms"
              % (tokens, statuses, ", ".join("%.0f" % r for r in rates), statistics.median(other) * 1e3,
                 max(other) * 1e3))
    with_server(program, lambda root: None, attack)


def main():
    program = sys.argv[1]
    attacks = (users_link, users_fifo, hidden_nesting, respelled_nonce, idle_connections, nonce_flood)
    chosen = sys.argv[2:]
    for attack in attacks:
        if not chosen or attack.__name__ in chosen:
            attack(program)


if __name__ == "__main__":
    main()
