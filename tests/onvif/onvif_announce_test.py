#!/usr/bin/env python3
"""WS-Discovery Hello and Bye: serve bound beyond loopback multicasts Hello when it starts and Bye
when it stops; bound to loopback it announces nothing.

Multicast runs only inside a network namespace this test makes (unshare), holding nothing but
its own loopback device with a test address and a multicast route; the machine's interfaces are
never touched. Where no namespace can be made the test is skipped (77).
"""
import argparse
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

SKIP = 77
INSIDE = "TARVIX_ANNOUNCE_NAMESPACE"
ADDRESS = "192.0.2.10"  # TEST-NET-1, on the namespace's own loopback device
GROUP = "239.255.255.250"
PORT = 3702
# Only guards against a hang; every wait below is for the datagram or the exit itself.
HANG_S = 60
NS = {"env": "http://www.w3.org/2003/05/soap-envelope", "wsa": "http://schemas.xmlsoap.org/ws/2004/08/addressing",
      "d": "http://schemas.xmlsoap.org/ws/2005/04/discovery"}
DISCOVERY_URN = "urn:schemas-xmlsoap-org:ws:2005:04:discovery"
SETUP = [["ip", "link", "set", "lo", "up"], ["ip", "link", "set", "lo", "multicast", "on"],
         ["ip", "addr", "add", ADDRESS + "/24", "dev", "lo"], ["ip", "route", "add", "224.0.0.0/4", "dev", "lo"]]


def unshare_command():
    """The command that runs a program in a new network namespace; None where none can be made."""
    if not shutil.which("unshare") or not shutil.which("ip"):
        return None
    for command in (["unshare", "--net"], ["unshare", "--map-root-user", "--net"]):
        if subprocess.run(command + ["true"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
            return command
    return None


def prepare_namespace():
    # A namespace of our own holds loopback only; anything else means we are not in one.
    devices = [name for _, name in socket.if_nameindex()]
    if devices != ["lo"]:
        raise SystemExit("not in a namespace of the test's own (devices %s): nothing set up" % devices)
    for step in SETUP:
        subprocess.run(step, check=True)


def listener():
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind(("", PORT))
    membership = struct.pack("4s4s", socket.inet_aton(GROUP), socket.inet_aton(ADDRESS))
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, membership)
    sock.settimeout(HANG_S)
    return sock


def serve(program, root, address):
    return subprocess.Popen([program, "--root", root, "serve", "--address", address, "--port", "0",
                             "--rtsp-port", "0", "--discovery-port", "0"],
                            env=dict(os.environ, TARVIX_HOST_HOME=os.path.dirname(root)),
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def page_url(server):
    for line in server.stdout:
        if line.startswith("serve: http://"):
            return line.split()[1]
    raise AssertionError("serve ended without its address (exit %s)" % server.wait())


def stop(server):
    server.send_signal(signal.SIGTERM)
    server.stdout.read()
    assert server.wait(HANG_S) == 0, "serve did not stop cleanly"


def announcement(sock):
    """(action, endpoint, body element, envelope) of the next datagram on the group."""
    data, _ = sock.recvfrom(65536)
    envelope = ElementTree.fromstring(data)
    header = envelope.find("env:Header", NS)
    action = header.findtext("wsa:Action", namespaces=NS)
    assert header.findtext("wsa:To", namespaces=NS) == DISCOVERY_URN, data
    assert header.find("wsa:RelatesTo", NS) is None, data
    body = envelope.find("env:Body", NS)[0]
    endpoint = body.findtext("wsa:EndpointReference/wsa:Address", namespaces=NS)
    return action.rsplit("/", 1)[-1], endpoint, body


def check(program, device_tree):
    prepare_namespace()
    sock = listener()
    with tempfile.TemporaryDirectory() as temp:
        root = os.path.join(temp, "device")
        shutil.copytree(device_tree, root)
        # Bound to loopback: started and stopped without a word on the group, so the first
        # datagram that arrives below is the announced server's.
        quiet = serve(program, root, "127.0.0.1")
        page_url(quiet)
        stop(quiet)

        server = serve(program, root, ADDRESS)
        url = page_url(server)
        action, endpoint, hello = announcement(sock)
        assert action == "Hello", action
        assert hello.tag == "{%s}Hello" % NS["d"], hello.tag
        assert endpoint and endpoint.startswith("urn:uuid:"), endpoint
        assert hello.findtext("d:XAddrs", namespaces=NS) == url + "onvif/device_service", hello.findtext("d:XAddrs", namespaces=NS)
        assert "dn:NetworkVideoTransmitter" in hello.findtext("d:Types", namespaces=NS).split()
        assert hello.findtext("d:MetadataVersion", namespaces=NS) == "1"
        stop(server)
        action, bye_endpoint, bye = announcement(sock)
        assert action == "Bye" and bye.tag == "{%s}Bye" % NS["d"], action
        assert bye_endpoint == endpoint, (bye_endpoint, endpoint)
    print("ok: Hello and Bye of %s" % endpoint)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--device-tree", required=True)
    args = parser.parse_args()
    if os.environ.get(INSIDE):
        check(args.program, args.device_tree)
        return 0
    command = unshare_command()
    if command is None:
        print("SKIPPED: no network namespace can be made here (unshare --net)")
        return SKIP
    return subprocess.run(command + [sys.executable] + sys.argv, env=dict(os.environ, **{INSIDE: "1"})).returncode


if __name__ == "__main__":
    sys.exit(main())
