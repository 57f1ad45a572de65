"""Checks of the stand-in service itself: its encoder, its signature check and
the host behaviours that the Windows tests rely on."""

import base64
import hashlib
import http.client
import socket
import time
import unittest

import standin


def proxy_request(port, method, url, body=None, headers=None, timeout=5):
    """Sends one request through the session's proxy port; returns
    (status, body) or raises on a reset or time-out."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    try:
        connection.request(method, url, body=body, headers=headers or {})
        response = connection.getresponse()
        return response.status, response.read()
    finally:
        connection.close()


def signed_headers(timestamp="1767225600", version="6", **extra):
    values = {"qx-auth-name": "tavrinlink", "qx-platform": "pc", "qx-version": version,
              "qx-oem": "tavrinlink", "qx-timestamp": timestamp, "qx-language": "cn"}
    values.update(extra)
    headers = dict(values)
    headers["qx-sign"] = standin.compute_sign(values)
    return headers


class EncoderTest(unittest.TestCase):
    def test_round_trip_with_random_parts(self):
        for case in ("lower", "upper", "mixed"):
            for text in ("10.0.0.1", "http://a.example|http://b.example", "", "|x||", "z" * 500):
                encoded = standin.encode_config(text, case=case)
                self.assertEqual(standin.decode_config(encoded["payload"]), text.encode("latin-1"))
                self.assertEqual(len(encoded["a"]), 13)
                self.assertTrue(all(32 <= ord(c) <= 121 for c in encoded["r"]))

    def test_wire_format_steps(self):
        # Rebuilds the payload by the published steps from fixed A and R.
        now, random_text = 1767225600, "ABCDEFGHIJKLM"
        encoded = standin.encode_config("http://h.example", now=now, random_text=random_text)
        a = b"1767226200000"
        r = random_text.encode()
        k = b"quenloport"
        h = hashlib.md5(a + r + k).hexdigest().encode()
        body = standin.xor_with_key(base64.b64encode(b"http://h.example"), h)
        x = base64.b64encode(body + standin.xor_with_key(a, r) + standin.xor_with_key(r, k))
        self.assertEqual(encoded["a"], a.decode())
        self.assertEqual(encoded["payload"], x.hex())

    def test_letter_case_of_digits(self):
        encoded = standin.encode_config("http://h.example", case="upper")
        self.assertEqual(encoded["payload"], encoded["payload"].upper())


class SignatureTest(unittest.TestCase):
    def test_signed_text_skips_empty_values_and_sorts_by_name(self):
        text = standin.signed_text({"qx-auth-name": "tavrinlink", "qx-platform": "pc", "qx-version": "6",
                                    "qx-union-id": "", "qx-oem": "tavrinlink", "qx-timestamp": "1767225600",
                                    "qx-language": "cn"})
        self.assertEqual(text, b"qx-auth-name=tavrinlink&qx-language=cn&qx-oem=tavrinlink&qx-platform=pc"
                               b"&qx-timestamp=1767225600&qx-version=6R7&kQ2w!Zp9#Lm4^Tx8@Hc3*Vb6%Nd1$")

    def test_verdicts(self):
        good = list(signed_headers().items())
        self.assertEqual(standin.signature_verdict(good), "valid")
        tampered = [(n, "7" if n == "qx-version" else v) for n, v in good]
        self.assertEqual(standin.signature_verdict(tampered), "invalid")
        self.assertEqual(standin.signature_verdict([h for h in good if h[0] != "qx-sign"]), "missing")


class SessionTest(unittest.TestCase):
    def setUp(self):
        self.daemon = standin.Daemon()
        self.session = self.daemon.create_session({
            "hosts": {
                "conf1.tavrinip.example": {"mode": "config", "config": "http://a.example|http://b.example"},
                "conf2.tavrinip.example": {"mode": "payload", "payload": "ABC"},
                "api.example": {"mode": "json"},
                "html.example": {"mode": "html", "status": 500},
                "hang.example": {"mode": "hang"},
                "flaky.example": {"mode": "json", "fail_first": 2},
            }})

    def tearDown(self):
        self.daemon.close_all()

    def test_config_page_carries_a_decodable_payload_between_markers(self):
        status, page = proxy_request(self.session.port, "GET", "http://conf1.tavrinip.example/quenlo/bg.gif?time=5")
        self.assertEqual(status, 200)
        text = page.decode("latin-1")
        payload = text[text.index("5B2D3E") + 6:text.index("3C2D5D")]
        self.assertEqual(standin.decode_config(payload), b"http://a.example|http://b.example")
        status, second = proxy_request(self.session.port, "GET", "http://conf1.tavrinip.example/quenlo/bg.gif")
        self.assertNotEqual(page, second)  # fresh expiry and random text each time
        record = self.session.snapshot()[0]
        self.assertEqual(record["query"], "time=5")
        self.assertEqual(record["host"], "conf1.tavrinip.example")

    def test_raw_payload(self):
        _, page = proxy_request(self.session.port, "GET", "http://conf2.tavrinip.example/quenlo/bg.gif")
        self.assertIn(b"5B2D3EABC3C2D5D", page)

    def test_api_answers_json_only_with_a_valid_signature(self):
        url = "http://api.example//api/client/check_update"
        status, body = proxy_request(self.session.port, "POST", url, b"type=open", signed_headers())
        self.assertEqual(status, 200)
        self.assertTrue(body.startswith(b"{"))
        bad = signed_headers()
        bad["qx-sign"] = "0" * 32
        status, body = proxy_request(self.session.port, "POST", url, b"type=open", bad)
        self.assertEqual(status, 403)
        self.assertTrue(body.startswith(b"<"))
        records = self.session.snapshot()
        self.assertEqual([r["signature"] for r in records], ["valid", "invalid"])
        self.assertEqual(records[0]["body"], "type=open")

    def test_html_error_page(self):
        status, body = proxy_request(self.session.port, "POST", "http://html.example//api/client/check_update",
                                     b"", signed_headers())
        self.assertEqual(status, 500)
        self.assertTrue(body.startswith(b"<!DOCTYPE html>"))

    def test_refuse_resets_unknown_hosts(self):
        with self.assertRaises((ConnectionError, http.client.HTTPException, OSError)):
            proxy_request(self.session.port, "GET", "http://unknown.example/")
        self.assertEqual(self.session.snapshot()[0]["mode"], "refuse")

    def test_hang_never_answers(self):
        with self.assertRaises(socket.timeout):
            proxy_request(self.session.port, "GET", "http://hang.example/", timeout=0.5)

    def test_fail_first_refuses_then_answers(self):
        for _ in range(2):
            with self.assertRaises((ConnectionError, http.client.HTTPException, OSError)):
                proxy_request(self.session.port, "POST", "http://flaky.example/api/client/client_log", b"",
                              signed_headers())
        status, _ = proxy_request(self.session.port, "POST", "http://flaky.example/api/client/client_log", b"",
                                  signed_headers())
        self.assertEqual(status, 200)
        self.assertEqual([r["mode"] for r in self.session.snapshot()], ["refuse", "refuse", "json"])

    def test_delay_is_applied(self):
        self.session.set_host("slow.example", {"mode": "json", "delay_ms": 300})
        started = time.monotonic()
        status, _ = proxy_request(self.session.port, "POST", "http://slow.example/api/client/client_log", b"",
                                  signed_headers())
        self.assertEqual(status, 200)
        self.assertGreaterEqual(time.monotonic() - started, 0.29)


if __name__ == "__main__":
    unittest.main()
