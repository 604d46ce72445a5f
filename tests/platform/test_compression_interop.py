"""Python's zlib and lzma as independent readers and writers of the tool's zlib (raw DEFLATE) and LZMA (.xz)
streams, and the tool's compress/decompress commands end to end."""

import lzma
import os
import random
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

TOOL = os.environ["CORVELIAN_TOOL"]
CORPUS = os.path.join(os.environ["CORVELIAN_FIXTURES_DIR"], "lzfse-corpus")


def sample_inputs():
    rng = random.Random(7)
    words = b"ion flight time energy mass sensor plane launch grid azimuth elevation".split()
    text = b" ".join(rng.choice(words) for _ in range(60000))[: 300 * 1024]
    floats = struct.pack("<20000f", *(20.0 + (i % 97) ** 0.5 for i in range(20000)))
    return {
        "empty": b"",
        "one byte": b"A",
        "text": text,
        "float32 column": floats,
        "random": bytes(rng.getrandbits(8) for _ in range(70000)),
    }


def large_input():
    """About 26 MiB, above the sizes from which the tool compresses on several threads (zlib 1 MiB,
    LZMA 24 MiB), with a stretch that does not shrink."""
    rng = random.Random(11)
    floats = struct.pack("<500000f", *(20.0 + (i % 997) ** 0.5 + rng.random() * 1e-3 for i in range(500000)))
    words = sample_inputs()["text"]
    return floats + bytes(rng.getrandbits(8) for _ in range(200000)) + words * 80


class ToolCase(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def run_tool(self, command, method, data):
        src = os.path.join(self.dir.name, "in")
        dst = os.path.join(self.dir.name, "out")
        with open(src, "wb") as f:
            f.write(data)
        result = subprocess.run([TOOL, command, "--method", method, src, dst], capture_output=True, text=True)
        if result.returncode != 0:
            raise RuntimeError(result.stderr.strip())
        with open(dst, "rb") as f:
            return f.read()


class Zlib(ToolCase):
    def test_python_reads_ours_and_ours_is_level_5_raw_deflate(self):
        for name, data in sample_inputs().items():
            with self.subTest(name):
                ours = self.run_tool("compress", "zlib", data)
                self.assertEqual(zlib.decompress(ours, wbits=-15), data)
                reference = zlib.compressobj(5, zlib.DEFLATED, -15, 8, zlib.Z_DEFAULT_STRATEGY)
                self.assertEqual(ours, reference.compress(data) + reference.flush())

    def test_python_reads_our_stream_of_pieces_deflated_on_several_threads(self):
        data = large_input()[: 9 << 20]
        ours = self.run_tool("compress", "zlib", data)
        self.assertEqual(zlib.decompress(ours, wbits=-15), data)
        reference = zlib.compressobj(5, zlib.DEFLATED, -15, 8, zlib.Z_DEFAULT_STRATEGY)
        self.assertLess(len(ours), 1.01 * len(reference.compress(data) + reference.flush()))

    def test_we_read_python_at_every_level(self):
        for name, data in sample_inputs().items():
            for level in (0, 1, 5, 9):
                with self.subTest(name, level=level):
                    c = zlib.compressobj(level, zlib.DEFLATED, -15)
                    self.assertEqual(self.run_tool("decompress", "zlib", c.compress(data) + c.flush()), data)

    def test_a_zlib_wrapped_stream_is_not_raw_deflate(self):
        with self.assertRaisesRegex(RuntimeError, "zlib stream is damaged"):
            self.run_tool("decompress", "zlib", zlib.compress(sample_inputs()["text"]))


class Lzma(ToolCase):
    def test_python_reads_ours_and_ours_is_xz_preset_6(self):
        for name, data in sample_inputs().items():
            with self.subTest(name):
                ours = self.run_tool("compress", "lzma", data)
                self.assertEqual(ours[:6], b"\xfd7zXZ\x00")
                self.assertEqual(lzma.decompress(ours, format=lzma.FORMAT_XZ), data)
                self.assertEqual(ours, lzma.compress(data, format=lzma.FORMAT_XZ, check=lzma.CHECK_CRC64, preset=6))

    def test_python_reads_our_multithreaded_xz_stream(self):
        data = large_input()
        ours = self.run_tool("compress", "lzma", data)
        self.assertEqual(lzma.decompress(ours, format=lzma.FORMAT_XZ), data)
        self.assertEqual(ours[:6], b"\xfd7zXZ\x00")

    def test_we_read_python_with_every_check_and_preset(self):
        data = sample_inputs()["text"]
        for check in (lzma.CHECK_NONE, lzma.CHECK_CRC32, lzma.CHECK_CRC64, lzma.CHECK_SHA256):
            for preset in (0, 6, 9):
                with self.subTest(check=check, preset=preset):
                    stream = lzma.compress(data, format=lzma.FORMAT_XZ, check=check, preset=preset)
                    self.assertEqual(self.run_tool("decompress", "lzma", stream), data)

    def test_legacy_lzma_container_is_refused(self):
        with self.assertRaisesRegex(RuntimeError, "LZMA stream is damaged: not an .xz stream"):
            self.run_tool("decompress", "lzma", lzma.compress(b"abc" * 100, format=lzma.FORMAT_ALONE))


class Tool(ToolCase):
    def test_every_method_round_trips_and_lzfse_reads_the_corpus(self):
        data = sample_inputs()["text"]
        for method in ("none", "lzma", "lzfse", "lz4", "zlib"):
            with self.subTest(method):
                packed = self.run_tool("compress", method, data)
                self.assertEqual(self.run_tool("decompress", method, packed), data)
        for name in ("text_5k.txt", "float32_300k.bin"):
            with open(os.path.join(CORPUS, name + ".lzfse"), "rb") as f:
                stream = f.read()
            with open(os.path.join(CORPUS, name), "rb") as f:
                self.assertEqual(self.run_tool("decompress", "lzfse", stream), f.read())

    def test_errors_exit_non_zero_with_a_message(self):
        with self.assertRaisesRegex(RuntimeError, "LZ4 stream is damaged"):
            self.run_tool("decompress", "lz4", b"bv41 not really")
        with self.assertRaisesRegex(RuntimeError, "unknown method 'brotli'"):
            self.run_tool("compress", "brotli", b"abc")


if __name__ == "__main__":
    unittest.main(verbosity=2, argv=[sys.argv[0]])
