"""The monitor's own parts, without OpenOCD: the ELF reader against the real image, the split of
OpenOCD's list replies, the record follower's decisions and the CSV it writes; the dashboard's
checks of who may talk to it, and its address option."""

import os
import struct
import subprocess
import sys
import tempfile
import types
import unittest

MONITOR_PATH = os.environ["PULSETACH_MONITOR"]
ELF_PATH = os.environ["PULSETACH_ELF"]


def load_monitor():
    """The monitor as a module. The script has no .py ending, so its source is run here; it is
    registered first, as an import would, for the classes that look their module up."""
    module = types.ModuleType("pulsetach_monitor")
    module.__file__ = MONITOR_PATH
    sys.modules[module.__name__] = module
    with open(MONITOR_PATH, encoding="utf-8") as source:
        exec(compile(source.read(), MONITOR_PATH, "exec"), module.__dict__)
    return module


monitor = load_monitor()
sys.path.insert(0, os.path.dirname(MONITOR_PATH))
from pulsetach_web import guard  # noqa: E402  (found beside the monitor, as it finds it)


def nm_symbols(path):
    """name -> (address, size) of the data symbols, as the toolchain's nm reads them."""
    out = subprocess.run(["arm-none-eabi-nm", "-S", path], check=True, capture_output=True,
                         text=True).stdout
    symbols = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 4 and parts[2] in "bBdD":
            symbols[parts[3]] = (int(parts[0], 16), int(parts[1], 16))
    return symbols


class ElfImageTest(unittest.TestCase):
    def test_finds_the_host_variables_where_nm_does(self):
        image = monitor.ElfImage(ELF_PATH)
        expected = nm_symbols(ELF_PATH)
        for name in ("y", "t", "o", "i", "z"):
            variable = image.variable(name)
            self.assertEqual((variable.address, variable.size), expected[name], name)
        self.assertEqual(image.endian, "<")

    def test_refuses_what_is_no_image(self):
        with open(ELF_PATH, "rb") as file:
            start = file.read(200)
        with tempfile.TemporaryDirectory() as folder:
            cases = {
                "empty": b"",
                "text": b"not an ELF file at all, just words " * 4,
                "cut": start,
            }
            for name, content in cases.items():
                path = os.path.join(folder, name)
                with open(path, "wb") as file:
                    file.write(content)
                with self.assertRaises(monitor.MonitorError, msg=name):
                    monitor.ElfImage(path).variable("y")

    def test_a_wrong_size_or_missing_name_is_refused(self):
        image = monitor.ElfImage(ELF_PATH)
        with self.assertRaisesRegex(monitor.MonitorError, "has 4 bytes, not 1"):
            image.variable("y", 1)
        with self.assertRaisesRegex(monitor.MonitorError, "no variable 'nothing'"):
            image.variable("nothing")


class TclListTest(unittest.TestCase):
    def test_splits_words_and_braced_lists(self):
        cases = [
            ("0x1 0x2 0x3", ["0x1", "0x2", "0x3"]),
            ("{0x1 0x2} 0x3 {0x4}", ["0x1 0x2", "0x3", "0x4"]),
            ("", []),
        ]
        for text, expected in cases:
            self.assertEqual(monitor.split_tcl_list(text), expected, text)


class RecordFollowerTest(unittest.TestCase):
    def follow(self, polls):
        follower = monitor.RecordFollower()
        return [follower.update(t, o) for t, o in polls]

    def test_decisions(self):
        cases = [
            # a record that ran to its end: the last fill seen lies within two steps of 5999
            ("full", [(1, 5900), (1, 5910), (1, 5990), (0, 0)], [None, None, None, "complete"]),
            # a host stopped it at 3000 (t written 0)
            ("stopped", [(1, 2990), (1, 3000), (0, 0)], [None, None, "early"]),
            # it ended and the next began between two polls
            ("restarted", [(1, 5980), (1, 5990), (1, 4)], [None, None, "complete"]),
            # idle all along, then a record begins: nothing ends
            ("idle", [(0, 0), (0, 0), (1, 3), (1, 13)], [None, None, None, None]),
        ]
        for name, polls, expected in cases:
            self.assertEqual(self.follow(polls), expected, name)


class OutputTest(unittest.TestCase):
    def test_csv_is_in_the_boards_format(self):
        text = monitor.csv_text([0.0, 14.6484375, 7324.21875])
        self.assertEqual(text, "index,time_s,rate\n1,0.000000,0\n2,0.002000,14.6484375\n"
                               "3,0.004000,7324.21875\n")

    def test_floats_come_from_the_words_bits(self):
        memory = monitor.Memory(None, "", "<")
        words = [struct.unpack("<I", struct.pack("<f", v))[0] for v in (73.2421875, 0.0)]
        self.assertEqual(memory.floats(words), [73.2421875, 0.0])


class DashboardGuardTest(unittest.TestCase):
    def test_host_header_names_this_server(self):
        names = guard.own_names("127.0.0.1")
        cases = [
            ("127.0.0.1:8080", True),
            ("localhost:8080", True),
            ("LOCALHOST:8080", True),
            ("[::1]:8080", True),
            ("10.1.2.3:8080", True),  # an address literal cannot be re-pointed by DNS
            ("127.0.0.1:8081", False),  # another port
            ("127.0.0.1", False),  # no port: not what a browser sends for this server
            ("rebind.example:8080", False),
            ("localhost.rebind.example:8080", False),
            ("[::1:8080", False),
            ("", False),
            (None, False),
        ]
        for header, allowed in cases:
            self.assertEqual(guard.host_allowed(header, names, 8080), allowed, header)

    def test_a_name_it_listens_on_is_its_own(self):
        self.assertTrue(guard.host_allowed("bench-pc:8080", guard.own_names("bench-pc"), 8080))

    def test_origin_is_this_servers_own_or_none(self):
        cases = [
            (None, True),
            ("http://127.0.0.1:8080", True),
            ("http://127.0.0.1:8081", False),
            ("https://127.0.0.1:8080", False),
            ("http://evil.example", False),
            ("null", False),
        ]
        for origin, allowed in cases:
            self.assertEqual(guard.origin_allowed(origin, "127.0.0.1:8080"), allowed, origin)

    def test_tokens_are_new_each_run_and_compared_whole(self):
        token = guard.new_token()
        self.assertNotEqual(token, guard.new_token())
        self.assertGreaterEqual(len(token), 32)
        self.assertTrue(guard.token_matches(token, token))
        for offered in (None, "", token[:-1], token + "x"):
            self.assertFalse(guard.token_matches(offered, token), offered)


class WebAddressTest(unittest.TestCase):
    def test_host_and_port(self):
        cases = [
            ("8080", ("127.0.0.1", 8080)),
            ("0", ("127.0.0.1", 0)),
            ("0.0.0.0:8080", ("0.0.0.0", 8080)),
            ("[::1]:8080", ("::1", 8080)),
        ]
        for text, expected in cases:
            self.assertEqual(monitor.web_address(text), expected, text)
        for text in ("", "host:", "host:99999", "a b:80", "http://x:80"):
            with self.assertRaises(Exception, msg=text):
                monitor.web_address(text)


if __name__ == "__main__":
    unittest.main()
