#!/usr/bin/env python3
"""Who may use a gateway: its options, tokens and certificates."""

import contextlib
import http.client
import os
import socket
import ssl
import subprocess
import unittest

from gateway_support import GATEWAY, GatewayTestCase, HOST, LIST, PATIENCE, make_certificate


class Access(GatewayTestCase):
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
