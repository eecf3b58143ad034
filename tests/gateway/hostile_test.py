#!/usr/bin/env python3
"""Clients that mean harm, or don't know better: each gets a clear answer, and no other one notices."""

import contextlib
import http.client
import os
import random
import re
import signal
import socket
import ssl
import subprocess
import time
import unittest

from gateway_support import GATEWAY, GatewayTestCase, PATIENCE
import vantry

HOST = b"Host: localhost\r\n"
LONGEST = (4 << 20) - 1024
"""A value that the hub just takes: a message has 4 MiB."""
LIST = b"GET /api/properties HTTP/1.1\r\n" + HOST


def make_certificate(name):
    key, certificate = (name + end for end in (".key", ".pem"))
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost", "-days", "2",
                    "-keyout", key, "-out", certificate], check=True, stderr=subprocess.DEVNULL)
    return key, certificate


class Requests(GatewayTestCase):
    def test_each_wrong_request_gets_its_status(self):
        gateway = self.gateway()
        self.eventually(lambda: gateway.ask("/healthz")[0] == 200)
        here = b"Host: 127.0.0.1:%d\r\n" % gateway.port
        end = b"Connection: close\r\n\r\n"
        put = b"PUT /api/properties/a/b/c HTTP/1.1\r\n" + here
        for wanted, text in (
                # Who is asked, and by whom
                (200, b"GET /healthz HTTP/1.1\r\n" + here + end),
                (200, b"GET /healthz HTTP/1.1\r\nHost: LocalHost\r\n" + end),
                (200, b"GET /healthz HTTP/1.1\r\n" + HOST + b"Origin: http://localhost:80\r\n" + end),
                (400, b"GET /healthz HTTP/1.1\r\n" + end),
                (400, b"GET /healthz HTTP/1.1\r\n" + HOST + HOST + end),
                (400, b"GET /healthz HTTP/1.1\r\nHost: user@localhost\r\n" + end),
                (400, b"GET /healthz HTTP/1.1\r\nHost: localhost:x\r\n" + end),
                (421, b"GET /healthz HTTP/1.1\r\nHost: rebound.example\r\n" + end),
                (421, b"GET /healthz HTTP/1.1\r\nHost: localhost.rebound.example\r\n" + end),
                (421, b"GET /healthz HTTP/1.1\r\nHost: 10.0.0.1\r\n" + end),
                (403, LIST + b"Origin: null\r\n" + end),
                (403, LIST + b"Origin: http://localhost:1\r\n" + end),
                (403, LIST + b"Origin: http://localhost.rebound.example\r\n" + end),
                (403, LIST + b"Origin: file://\r\n" + end),
                # Paths
                (404, b"GET /etc/passwd HTTP/1.1\r\n" + HOST + end),
                (404, b"GET //api/properties HTTP/1.1\r\n" + HOST + end),
                (404, b"GET /api/properties/ HTTP/1.1\r\n" + HOST + end),
                (404, b"GET /api%2fproperties HTTP/1.1\r\n" + HOST + end),
                (400, b"GET /../etc/passwd HTTP/1.1\r\n" + HOST + end),
                (400, b"GET /%2e%2e/%2e%2e/etc/passwd HTTP/1.1\r\n" + HOST + end),
                (400, b"GET /api/%00 HTTP/1.1\r\n" + HOST + end),
                (400, b"GET /api/%zz HTTP/1.1\r\n" + HOST + end),
                (400, b"GET /api/% HTTP/1.1\r\n" + HOST + end),
                (400, b"GET http://localhost/healthz HTTP/1.1\r\n" + HOST + end),
                (400, b"GET * HTTP/1.1\r\n" + HOST + end),
                # Methods, bodies and texts that are no requests
                (405, b"TRACE /healthz HTTP/1.1\r\n" + HOST + end),
                (405, b"BREW /healthz HTTP/1.1\r\n" + HOST + end),
                (413, put + b"Content-Length: 999999999\r\n" + end),
                (431, b"GET /healthz HTTP/1.1\r\n" + HOST + b"X: " + b"x" * 20000 + b"\r\n" + end),
                (431, b"GET /" + b"x" * 20000),
                (400, b"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03"),
                (400, b"GET /healthz HTTP/2.0\r\n" + HOST + end),
                (400, b"GET /healthz\r\n\r\n"),
                (400, b"GET /healthz HTTP/1.1\r\nHo st: localhost\r\n" + end),
                (400, put + b"Content-Length: 1\r\nContent-Length: 2\r\n" + end),
                (400, put + b"Content-Length: -1\r\n" + end)):
            heard = gateway.say(text)
            self.assertTrue(heard.startswith(b"HTTP/1.1 %d " % wanted), (wanted, text[:80], heard[:80]))
            self.assertIn(b"\r\nContent-Security-Policy: default-src 'none'; ", heard)
            self.assertNotIn(b"unsafe", heard)
        self.assertEqual(gateway.say(LIST + b"\r\n" + LIST + end).count(b"HTTP/1.1 200 OK"), 2)
        for smuggled in (b"Content-Length: 4\r\nTransfer-Encoding: chunked\r\n", b"Transfer-Encoding: chunked, identity\r\n",
                         b"Transfer-Encoding: \x0bchunked\r\n", b"Content-Length: +4\r\n", b"Content-Length: 4, 4\r\n"):
            heard = gateway.say(put + smuggled + b"\r\n0\r\n\r\nGET /healthz HTTP/1.1\r\n" + HOST + end)
            self.assertEqual(heard.count(b"HTTP/1.1 "), 1, (smuggled, heard))
        self.assertEqual(gateway.say((b"GET /healthz HTTP/1.1\r\n" + HOST + b"\r\n") * 500 + LIST + end).count(
            b"HTTP/1.1 200 OK\r\n"), 501)
        head = gateway.say(b"HEAD /metrics HTTP/1.1\r\n" + HOST + end)
        self.assertTrue(head.startswith(b"HTTP/1.1 200") and head.endswith(b"\r\n\r\n"), head)
        self.assertNotIn(b"chunked", gateway.say(b"GET /api/properties HTTP/1.0\r\n" + HOST + b"\r\n"))

    def test_a_body_that_is_too_long_is_refused_before_it_is_read(self):
        gateway = self.gateway("--allow-write", "*")
        one = self.eventually(lambda: gateway.ask("/api/properties?name=*in+ms")[1]["properties"])[0]
        put = ("PUT /api/properties/%(component)s/%(group)s/%(guid)s HTTP/1.1\r\nHost: localhost\r\n"
               "Content-Type: application/json\r\n" % one).encode()
        for text in (b"Content-Length: 300000\r\n\r\n" + b"x" * 300000,
                     b"Transfer-Encoding: chunked\r\n\r\n493e0\r\n" + b"x" * 300000 + b"\r\n0\r\n\r\n"):
            self.assertIn(b" 413 ", gateway.say(put + text, keep_sending=True)[:20])
        self.assertIn(b"100 Continue", gateway.say(
            put + b"Expect: 100-continue\r\nConnection: close\r\nContent-Length: 15\r\n\r\n" + b'{"value":"500"}'))

    def test_random_bytes_and_torn_requests_leave_it_as_it_was(self):
        gateway = self.gateway()
        chance = random.Random(1)
        seeds = [LIST + b"Accept: */*\r\nLast-Event-ID: 1-2\r\n\r\n", b"PUT /api/properties/a/b/c HTTP/1.1\r\n"
                 + HOST + b"Transfer-Encoding: chunked\r\nContent-Type: application/json\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
                 b"GET /api/history?component=%20&group=+&guid=x&since=-1e3&step=0.5 HTTP/1.1\r\n" + HOST + b"\r\n",
                 b"GET /api/properties?name=*a*b*c?&available=true HTTP/1.1\r\n" + HOST + b"\r\n"]
        for _ in range(int(os.environ.get("VANTRY_ROUNDS", "400"))):
            text = bytearray(chance.choice(seeds))
            for _ in range(chance.randrange(1, 9)):
                at = chance.randrange(len(text))
                text[at:at + chance.randrange(3)] = chance.choice(
                    (b"", bytes([chance.randrange(256)]), b"\r\n", b"%", b"\0", chance.randbytes(9), bytes(text[:at])))
            heard = gateway.say(bytes(text))
            self.assertTrue(not heard or re.match(rb"HTTP/1\.1 [1-5]\d\d ", heard), (text, heard[:99]))
        self.assertEqual(gateway.ask("/healthz")[0], 200)
        self.assertEqual(gateway.end(), 0)


class Crowds(GatewayTestCase):
    def links(self, gateway, count, text):
        opened = contextlib.ExitStack()
        self.addCleanup(opened.close)
        for _ in range(count):
            link = opened.enter_context(socket.create_connection(("127.0.0.1", gateway.port), PATIENCE))
            link.sendall(text)
        return opened

    def test_clients_that_say_nothing_or_half_keep_no_other_one_out(self):
        gateway = self.gateway()
        self.links(gateway, 300, b"")
        self.links(gateway, 300, b"GET /healthz HTTP/1.1\r\nHost: loc")
        self.eventually(lambda: gateway.ask("/healthz")[0] == 200)
        self.assertEqual(gateway.say(b"GET /healthz HTTP/1.1\r\nHost: loc", keep_sending=True), b"")

    def test_clients_that_send_or_take_their_bodies_slowly_keep_no_other_one_out(self):
        gateway = self.gateway()
        owner = vantry.Hub(self.hub.device)
        self.addCleanup(owner.close)
        long = vantry.Component("Long", "Long")
        for number in range(40):
            long.text("Text %d" % number, "x" * 60000)
        owner.announce(long)
        self.eventually(lambda: len(gateway.ask("/api/properties?group=Long")[1]["properties"]) == 40)
        for text in (b"GET /healthz HTTP/1.1\r\n" + HOST + b"Content-Length: 200000\r\n\r\nslowly", LIST + b"\r\n"):
            with self.links(gateway, 600, text):
                self.eventually(lambda: gateway.ask("/healthz")[0] == 200)

    def test_stalled_handshakes_keep_no_other_one_out(self):
        key, certificate = make_certificate(self.hub.folder.name + "/used")
        gateway = self.gateway("--tls-cert", certificate, "--tls-key", key)
        self.links(gateway, 300, b"")
        self.links(gateway, 300, b"\x16\x03\x01\x02\x00\x01\x00")
        self.assertTrue(ssl.get_server_certificate(("127.0.0.1", gateway.port), timeout=PATIENCE))

    def test_readers_beyond_the_bound_are_told(self):
        gateway = self.gateway()
        readers = self.links(gateway, 400, b"GET /api/changes HTTP/1.1\r\n" + HOST + b"\r\n")
        self.eventually(lambda: gateway.ask("/api/changes?available=x")[0] == 400)
        self.eventually(lambda: b" 503 " in gateway.say(
            b"GET /api/changes HTTP/1.1\r\n" + HOST + b"\r\n")[:20])
        self.assertEqual(gateway.ask("/healthz")[0], 200)
        readers.close()
        self.eventually(lambda: "\nvantry_gateway_streams 0\n" in gateway.ask("/metrics")[1])

    def test_a_hub_that_is_stopped_is_told_and_a_write_to_it_waits_for_no_other_request(self):
        gateway = self.gateway("--allow-write", "*")
        one = self.eventually(lambda: gateway.ask("/api/properties?name=*in+ms")[1]["properties"])[0]
        self.hub.process.send_signal(signal.SIGSTOP)
        # The signal stops one thread after the other, and a session that still runs would answer.
        threads = "/proc/%d/task" % self.hub.process.pid
        self.eventually(lambda: all(
            open("%s/%s/stat" % (threads, thread)).read().rpartition(")")[2].split()[0] == "T"
            for thread in os.listdir(threads)))
        path = "%(component)s/%(group)s/%(guid)s" % one
        self.assertEqual(gateway.put(path, "500")[0], 504)
        self.eventually(lambda: gateway.ask("/healthz")[0] == 503)
        self.hub.process.send_signal(signal.SIGCONT)
        self.eventually(lambda: gateway.ask("/healthz")[0] == 200)
        self.assertEqual(gateway.put(path, "750")[0], 200)


class Hubs(GatewayTestCase):
    """A hub whose components tell what harms a careless reader."""

    def setUp(self):
        super().setUp()
        self.owner = vantry.Hub(self.hub.device)
        self.addCleanup(self.owner.close)

    def test_hostile_texts_stay_texts(self):
        hostile = ["<script>alert(1)</script>", "a\r\nSet-Cookie: x=1\r\n\r\n<html>", "data: x\n\nevent: end\n\n",
                   "\x01\x1b[31m\x7f\u2028", "\udcff\udc80", "*?[a]/../%2e%2e", '"},{"value":"', "x" * 5000]
        component = vantry.Component("<b>C</b>\r\n", "G\r\nX: y")
        ones = [component.text("Name %s" % text[:500], text) for text in hostile]
        self.owner.announce(component)
        gateway = self.gateway()
        events = self.events(gateway, "?component=*%3Cb%3E*")

        def listed():
            return {one["guid"]: one["value"] for one in gateway.ask("/api/properties")[1]["properties"]}
        self.eventually(lambda: {one.member for one in ones} <= set(listed()))
        shown = listed()
        told = {}
        while not {one.member for one in ones} <= set(told):
            kind, data = events.next()
            if kind == "property":
                told[data["guid"]] = data["value"]
        for one, text in zip(ones, hostile):
            wanted = text.encode(errors="surrogateescape").decode(errors="replace")
            self.assertEqual((shown[one.member], told[one.member]), (wanted, wanted))
        status, text, headers = gateway.ask("/metrics")
        self.assertEqual((status, headers["X"], headers["Set-Cookie"]), (200, None, None))
        self.assertTrue(all(line.startswith(("# ", "vantry_")) for line in text.split("\n") if line))

    def test_very_long_values_and_very_many_properties_are_carried(self):
        gateway = self.gateway()
        long = vantry.Component("Long", "Long")
        text = long.text("Text", "")
        self.owner.announce(long)
        # A change of a property that the gateway doesn't know yet would be no change for the reader.
        self.eventually(lambda: gateway.ask("/api/properties?group=Long")[1]["properties"])
        reader = self.events(gateway, "?group=Long")
        reader.until("end")
        for turn, length in enumerate([3 << 20, LONGEST, LONGEST, 3 << 20]):
            self.owner.change(text, str(turn) * length)
            reader.until("change", value=str(turn) * 65536, valueBytes=length)
        many = 3000
        for begin in range(0, many, 1000):
            component = vantry.Component("Many", "Many")
            for number in range(begin, begin + 1000):
                component.number("Number %06d" % number, number)
            self.owner.announce(component)
        self.eventually(lambda: gateway.ask("/metrics")[1].count('group="Many"') == many)
        self.assertEqual(len(gateway.ask("/api/properties?group=Many")[1]["properties"]), many)
        self.assertLess(gateway.kibibytes(), (400 << 10) + many * 8)

    def test_two_hundred_readers_outlive_their_hub(self):
        gateway = self.gateway()
        self.eventually(lambda: gateway.ask("/healthz")[0] == 200)
        readers = [self.events(gateway) for _ in range(200)]
        for reader in readers:
            reader.until("end")
        for _ in range(2):
            self.hub.kill()
            for reader in readers:
                reader.until("hub", connected=False)
            self.hub.start()
            for reader in readers:
                reader.until("hub", connected=True)
        self.assertIn("\nvantry_gateway_streams 200\n", gateway.ask("/metrics")[1])


class Starts(GatewayTestCase):
    def run_gateway(self, *options):
        told = subprocess.run([GATEWAY, *options], capture_output=True, text=True, timeout=PATIENCE)
        return told.returncode, told.stderr

    def write(self, name, text, mode=0o600):
        path = self.hub.folder.name + "/" + name
        with open(path, "w") as file:
            file.write(text)
        os.chmod(path, mode)
        return path

    def test_wrong_options_are_refused(self):
        device = ("--device", self.hub.device)
        short, shown = self.write("short", "secret\n"), self.write("shown", "x" * 20, 0o644)
        good, none = self.write("good", "x" * 20), self.write("none", "# nothing\n")
        for wanted, *options in (
                ("--allow-write", "--tcp", "localhost", "--allow-write", "*"),
                ("--token-file", *device, "--listen", "0.0.0.0:0"), ("--token-file", *device, "--listen", "[::]:0"),
                ("16 characters", *device, "--token-file", short), ("chmod", *device, "--token-file", shown),
                ("no token", *device, "--token-file", none), ("can't read", *device, "--token-file", "/none"),
                ("--listen", *device, "--listen", "localhost:1"), ("--listen", *device, "--listen", "::1:80"),
                ("--listen", *device, "--listen", "127.0.0.1:65536"), ("--listen", *device, "--listen", "127.0.0.1"),
                ("--tls-key", *device, "--tls-cert", good), ("--tls-cert", *device, "--tls-key", good),
                ("--nothing", "--nothing"),
                ("can't use the certificate", *device, "--tls-cert", good, "--tls-key", good),
                ("--tcp", *device, "--tcp", "localhost")):
            status, told = self.run_gateway(*options)
            self.assertEqual(status, 2, (options, told))
            self.assertIn(wanted, told)
        taken = self.gateway()
        status, told = self.run_gateway(*device, "--listen", "127.0.0.1:%d" % taken.port)
        self.assertEqual((status, "in use" in told), (1, True), told)

    def test_tokens_decide_who_reads_and_who_writes(self):
        tokens = self.write("tokens", "# those of the test\nall-that-there-is-to-do\nonly-reading-is-allowed read\n")
        gateway = self.gateway("--token-file", tokens, "--allow-write", "*")
        everything = {"Authorization": "bearer all-that-there-is-to-do"}
        reading = {"Authorization": "Bearer only-reading-is-allowed"}
        one = self.eventually(lambda: gateway.ask("/api/properties?name=*in+ms", **reading)[1]["properties"])[0]
        path = "%(component)s/%(group)s/%(guid)s" % one
        self.assertEqual(gateway.put(path, "500", **everything)[0], 200)
        self.assertEqual(gateway.put(path, "750", **reading)[0], 403)
        for wrong in ({}, {"Authorization": "Bearer all-that-there-is-to-d"}, {"Authorization": "Bearer "},
                      {"Authorization": "Basic all-that-there-is-to-do"}, {"Authorization": "all-that-there-is-to-do"}):
            for target in "/api/properties", "/api/changes", "/metrics", "/api/nothing":
                self.assertEqual(gateway.ask(target, **wrong)[0], 401, (target, wrong))
        self.assertEqual(gateway.ask("/healthz")[0], 200)

    def wait_to_be_told(self, gateway, what):
        while what not in (line := gateway.process.stderr.readline()):
            self.assertTrue(line, "it has ended")

    def test_a_renewed_certificate_is_used_without_a_restart(self):
        key, certificate = make_certificate(self.hub.folder.name + "/used")
        new_key, new_certificate = make_certificate(self.hub.folder.name + "/new")
        gateway = self.gateway("--tls-cert", certificate, "--tls-key", key)

        def is_shown(wanted):
            shown = ssl.get_server_certificate(("127.0.0.1", gateway.port), timeout=PATIENCE)
            with open(wanted) as file:
                return shown.strip() == file.read().strip()
        first = certificate + ".first"
        os.link(certificate, first)
        self.assertTrue(is_shown(first))
        os.rename(new_certificate, certificate)  # Its key isn't there yet.
        self.wait_to_be_told(gateway, "the one before stays in use")
        self.assertTrue(is_shown(first))
        os.rename(new_key, key)
        self.eventually(lambda: is_shown(certificate))

    def test_renewed_tokens_are_used_without_a_restart(self):
        tokens = self.write("tokens", "the-token-of-the-first-days read\n")
        gateway = self.gateway("--token-file", tokens)
        first, second = ({"Authorization": "Bearer the-token-of-the-%s-days" % name} for name in ("first", "later"))
        stream = http.client.HTTPConnection("127.0.0.1", gateway.port, timeout=PATIENCE)
        self.addCleanup(stream.close)
        stream.request("GET", "/api/changes", headers=first)
        answer = stream.getresponse()
        self.write("tokens", "short\n")
        self.wait_to_be_told(gateway, "the tokens before stay in use")
        self.assertEqual(gateway.ask("/metrics", **first)[0], 200)
        self.write("tokens", "the-token-of-the-later-days\n")
        self.eventually(lambda: gateway.ask("/metrics", **second)[0] == 200)
        self.assertEqual(gateway.ask("/metrics", **first)[0], 401)
        with contextlib.suppress(http.client.IncompleteRead, ConnectionResetError):
            answer.read()  # It ends.

    def test_tls_protects_it_and_its_plain_port_is_closed(self):
        key, certificate = make_certificate(self.hub.folder.name + "/first")
        gateway = self.gateway("--tls-cert", certificate, "--tls-key", key)
        self.assertTrue(gateway.url.startswith("https://"))
        trust = ssl.create_default_context(cafile=certificate)

        def say(text, context=trust):
            plain = socket.create_connection(("127.0.0.1", gateway.port), PATIENCE)
            with context.wrap_socket(plain, server_hostname="localhost") as link:
                link.sendall(text)
                heard = b""
                while b"event: end" not in heard and (part := link.recv(65536)):
                    heard += part
                return heard

        # The first properties come once the hub has answered.
        self.eventually(lambda: b"Firmware Version" in say(LIST + b"Connection: close\r\n\r\n"))
        self.assertIn(b"event: begin", say(b"GET /api/changes HTTP/1.1\r\n" + HOST + b"\r\n"))
        self.assertEqual(gateway.say(LIST + b"\r\n", keep_sending=True)[:4].isalpha(), False)
        old = ssl.create_default_context(cafile=certificate)
        old.minimum_version, old.maximum_version = ssl.TLSVersion.TLSv1, ssl.TLSVersion.TLSv1_1
        with self.assertRaises((ssl.SSLError, OSError)):
            say(LIST + b"\r\n", old)

    def test_over_tcp_it_shows_what_the_hub_shows_there_and_says_so(self):
        gateway = self.gateway("--tcp", self.hub.tcp, hub=())
        self.eventually(lambda: gateway.ask("/healthz")[0] == 200)
        shown = self.eventually(lambda: gateway.ask("/api/properties")[1]["properties"] and gateway.ask(
            "/api/properties")[1])
        self.assertTrue(shown["about"]["hub"]["external"])
        self.assertEqual({one["groupName"] for one in shown["properties"]}, {"Product Info", "Error"})


if __name__ == "__main__":
    unittest.main()
