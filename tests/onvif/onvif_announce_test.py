#!/usr/bin/env python3
"""WS-Discovery on the group: serve bound beyond loopback multicasts Hello when it starts and Bye
when it stops, and answers the Probes and Resolves a recorder multicasts to the group (unicast,
to the sender) when they match it, never those that do not; bound to loopback it announces
nothing and does not join the group.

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
import uuid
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
ANNOUNCEMENTS = ("Hello", "Bye")
# The group as /proc/net/igmp lists a membership: the address's bytes read as a little-endian word.
GROUP_HEX = "%08X" % struct.unpack("<I", socket.inet_aton(GROUP))[0]
NETWORK_TYPES = 'xmlns:dn="http://www.onvif.org/ver10/network/wsdl">dn:NetworkVideoTransmitter'
# Requests no camera of ours answers: a type it is not, a scope it lacks.
UNMATCHED = [
    "<d:Probe><d:Types xmlns:p=\"urn:example:printers\">p:Printer</d:Types></d:Probe>",
    "<d:Probe><d:Scopes>onvif://www.onvif.org/name/SomeoneElse</d:Scopes></d:Probe>",
]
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


def request(action, body):
    """(message id, datagram) of a discovery request."""
    message_id = "urn:uuid:%s" % uuid.uuid4()
    envelope = ('<?xml version="1.0" encoding="UTF-8"?><s:Envelope xmlns:s="%s" xmlns:a="%s" xmlns:d="%s">'
                "<s:Header><a:MessageID>%s</a:MessageID><a:To>%s</a:To><a:Action>%s/%s</a:Action></s:Header>"
                "<s:Body>%s</s:Body></s:Envelope>" % (NS["env"], NS["wsa"], NS["d"], message_id, DISCOVERY_URN,
                                                      NS["d"], action, body))
    return message_id, envelope.encode()


def prober():
    """A recorder's socket on the test address, multicasting to the group on that interface."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(ADDRESS))
    sock.bind((ADDRESS, 0))
    sock.settimeout(HANG_S)
    return sock


def group_joined():
    with open("/proc/net/igmp") as memberships:
        return GROUP_HEX in memberships.read()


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


def answer(data):
    """(action, relates to, endpoint, body element) of a datagram."""
    envelope = ElementTree.fromstring(data)
    header = envelope.find("env:Header", NS)
    body = envelope.find("env:Body", NS)[0]
    endpoint = body.findtext(".//wsa:EndpointReference/wsa:Address", namespaces=NS)
    return (header.findtext("wsa:Action", namespaces=NS).rsplit("/", 1)[-1],
            header.findtext("wsa:RelatesTo", namespaces=NS), endpoint, body)


def announcement(sock):
    """(action, endpoint, body element) of the next Hello or Bye on the group, past the requests
    the test itself multicast."""
    while True:
        data, _ = sock.recvfrom(65536)
        if answer(data)[0] in ANNOUNCEMENTS:
            break
    envelope = ElementTree.fromstring(data)
    header = envelope.find("env:Header", NS)
    action = header.findtext("wsa:Action", namespaces=NS)
    assert header.findtext("wsa:To", namespaces=NS) == DISCOVERY_URN, data
    assert header.find("wsa:RelatesTo", NS) is None, data
    body = envelope.find("env:Body", NS)[0]
    endpoint = body.findtext("wsa:EndpointReference/wsa:Address", namespaces=NS)
    return action.rsplit("/", 1)[-1], endpoint, body


def probed(recorder, url, endpoint):
    """Multicast requests, the unmatched first, each matching one answered to the recorder with
    the endpoint and XAddrs. The ids of the unmatched."""
    unmatched = []
    for body in UNMATCHED:
        message_id, datagram = request("Probe", body)
        recorder.sendto(datagram, (GROUP, PORT))
        unmatched.append(message_id)
    resolve = "<d:Resolve><wsa:EndpointReference xmlns:wsa=\"%s\"><wsa:Address>%s</wsa:Address>" \
              "</wsa:EndpointReference></d:Resolve>" % (NS["wsa"], endpoint)
    matching = [("Probe", "ProbeMatches", "<d:Probe><d:Types %s</d:Types></d:Probe>" % NETWORK_TYPES),
                ("Probe", "ProbeMatches", "<d:Probe/>"), ("Resolve", "ResolveMatches", resolve)]
    for action, reply, body in matching:
        message_id, datagram = request(action, body)
        recorder.sendto(datagram, (GROUP, PORT))
        # Each wanted answer is waited for in turn; an answer to an unmatched one fails here too.
        got, relates_to, got_endpoint, match = answer(recorder.recvfrom(65536)[0])
        assert (got, relates_to) == (reply, message_id), (got, relates_to, message_id, unmatched)
        assert got_endpoint == endpoint, got_endpoint
        assert match.findtext(".//d:XAddrs", namespaces=NS) == url + "onvif/device_service", ElementTree.tostring(match)
    return unmatched


def check(program, device_tree):
    prepare_namespace()
    with tempfile.TemporaryDirectory() as temp:
        root = os.path.join(temp, "device")
        shutil.copytree(device_tree, root)
        # Bound to loopback: no membership of the group while it runs (the test's own listener
        # joins after), and no word on the group, so the first announcement below is the other
        # server's.
        quiet = serve(program, root, "127.0.0.1")
        page_url(quiet)
        assert not group_joined(), "serve on loopback joined the discovery group"
        stop(quiet)
        sock = listener()
        recorder = prober()

        server = serve(program, root, ADDRESS)
        url = page_url(server)
        action, endpoint, hello = announcement(sock)
        assert action == "Hello", action
        assert hello.tag == "{%s}Hello" % NS["d"], hello.tag
        assert endpoint and endpoint.startswith("urn:uuid:"), endpoint
        assert hello.findtext("d:XAddrs", namespaces=NS) == url + "onvif/device_service", hello.findtext("d:XAddrs", namespaces=NS)
        assert "dn:NetworkVideoTransmitter" in hello.findtext("d:Types", namespaces=NS).split()
        assert hello.findtext("d:MetadataVersion", namespaces=NS) == "1"
        unmatched = probed(recorder, url, endpoint)
        stop(server)
        action, bye_endpoint, bye = announcement(sock)
        assert action == "Bye" and bye.tag == "{%s}Bye" % NS["d"], action
        assert bye_endpoint == endpoint, (bye_endpoint, endpoint)
        # Answers still held go out before the Bye, from the same socket: on loopback every one
        # of them is in the recorder's queue by now.
        recorder.setblocking(False)
        late = []
        while True:
            try:
                late.append(answer(recorder.recvfrom(65536)[0])[:2])
            except BlockingIOError:
                break
        assert not late, "answered what it does not match: %s (unmatched %s)" % (late, unmatched)
    print("ok: Hello, multicast Probe and Resolve answers and Bye of %s" % endpoint)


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
