"""Every file the tool writes is replaced whole or not at all. A write the system
stops part way, at the last bytes or at the first, ends the tool with a
non-zero status and the system's reason and the path on standard error, and
leaves the old file byte for byte and no temporary file behind. The system
stops it for real: a limit on file sizes (EFBIG), and a full disc (ENOSPC) on a
small tmpfs, where the test may mount one in a mount namespace of its own."""

import ctypes
import os
import resource
import shutil
import signal
import subprocess
import tempfile
import unittest

TOOL = os.environ["CORVELIAN_TOOL"]
OLD = b"the old contents, which must survive the failed write\n"
PAGE = 4096
CLONE_NEWNS = 0x00020000


def run(args, preexec_fn=None):
    return subprocess.run([TOOL, *args], capture_output=True, text=True, timeout=300, preexec_fn=preexec_fn,
                          env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))


class Writer:
    """A command that writes; `output` is the file it writes (for a command that fills a folder: the first)."""

    def __init__(self, name, args, output, folder=False):
        self.name, self.make_args, self.output, self.folder = name, args, output, folder

    def args(self, place):
        return self.make_args(os.path.join(place, "out") if self.folder else os.path.join(place, self.output))

    def output_path(self, place):
        return os.path.join(place, "out", self.output) if self.folder else os.path.join(place, self.output)


def writers(inputs):
    def i(name):
        return os.path.join(inputs, name)
    return [
        Writer("new", lambda out: ["new", out, "--sample-ions", "20000", "--compression", "none"], "doc.qnf"),
        Writer("import-fly2", lambda out: ["import-fly2", i("sample.dat"), out], "doc.qnf"),
        Writer("import-quorset", lambda out: ["import-quorset", i("described.quorset"), out], "doc.qnf"),
        Writer("fly2-sample", lambda out: ["fly2-sample", out, "--ions", "2000"], "sample.dat"),
        Writer("compress", lambda out: ["compress", "--method", "zlib", i("sample.dat"), out], "blob.zlib"),
        Writer("decompress", lambda out: ["decompress", "--method", "zlib", i("sample.zlib"), out], "plain.dat"),
        Writer("named-colours archive",
               lambda out: ["named-colours", "archive", "acidGreen", "0.5", out], "colour.archive"),
        Writer("axis-titles", lambda out: ["axis-titles", out], "titles.png"),
        Writer("colortables", lambda out: ["colortables", out], "IDL-0.csv", folder=True),
        Writer("analyze --inputs",
               lambda out: ["analyze", i("imported.qnf"), "--simulation", "0", "--massline", "--inputs", out],
               "id.f32", folder=True),
        Writer("plot-gallery", lambda out: ["plot-gallery", out], "themes-black.png", folder=True),
    ]


def limit_file_size(size):
    def apply():
        # Ignored, the signal turns a write past the limit into the error EFBIG.
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (size, resource.getrlimit(resource.RLIMIT_FSIZE)[1]))
    return apply


def listing(folder):
    return sorted(os.listdir(folder))


class WritersUnderTest(unittest.TestCase):
    """The inputs, and the size each writer's output has when nothing stops it."""

    @classmethod
    def setUpClass(cls):
        cls.inputs = tempfile.mkdtemp()
        i = cls.inputs
        for args in (["fly2-sample", os.path.join(i, "sample.dat"), "--ions", "2000"],
                     ["compress", "--method", "zlib", os.path.join(i, "sample.dat"), os.path.join(i, "sample.zlib")],
                     ["import-fly2", os.path.join(i, "sample.dat"), os.path.join(i, "imported.qnf")]):
            result = run(args)
            assert result.returncode == 0, result.stderr
        with open(os.path.join(i, "described.quorset"), "wb") as f:
            f.write(bytes([0x00, 0x69, 0x00, 0x03]) + b"abc")  # a description item (tag 105) alone
        cls.writers = writers(i)
        cls.sizes = {}
        for writer in cls.writers:
            place = tempfile.mkdtemp()
            result = run(writer.args(place))
            assert result.returncode == 0, writer.name + ": " + result.stderr
            cls.sizes[writer.name] = os.path.getsize(writer.output_path(place))
            shutil.rmtree(place)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.inputs)

    def prepare(self, place, writer):
        """The old file where the writer's output goes."""
        path = writer.output_path(place)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(OLD)
        return path

    def expect_refused(self, result, path, reason):
        self.assertNotEqual(result.returncode, 0, result.stdout)
        self.assertIn('The file "%s" cannot be written: %s' % (path, reason), result.stderr)
        with open(path, "rb") as f:
            self.assertEqual(f.read(), OLD)
        self.assertEqual(listing(os.path.dirname(path)), [os.path.basename(path)])


class FileSizeLimit(WritersUnderTest):
    def test_every_writer_stopped_at_its_last_bytes_or_its_first(self):
        for writer in self.writers:
            # A document's size varies by a few bytes with its time stamps.
            for limit in (max(0, self.sizes[writer.name] - 100), 0):
                with self.subTest(writer=writer.name, limit=limit), tempfile.TemporaryDirectory() as place:
                    path = self.prepare(place, writer)
                    result = run(writer.args(place), preexec_fn=limit_file_size(limit))
                    self.expect_refused(result, path, "File too large")


def mount_private_tmpfs(folder, size):
    """Mounts a tmpfs of `size` bytes on `folder`, seen by this process and its children only. None on success,
    else why it cannot be done here."""
    if os.geteuid() != 0:
        return "mounting a tmpfs needs root"
    if shutil.which("mount") is None:
        return "no mount command"
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(CLONE_NEWNS) != 0:
        return "no mount namespace of our own: " + os.strerror(ctypes.get_errno())
    # Nothing mounted from here on reaches the rest of the system.
    for args in (["mount", "--make-rprivate", "/"], ["mount", "-t", "tmpfs", "-o", "size=%d" % size, "tmpfs", folder]):
        result = subprocess.run(args, capture_output=True, text=True)
        if result.returncode != 0:
            return " ".join(args) + ": " + result.stderr.strip()
    return None


class FullDisc(WritersUnderTest):
    @classmethod
    def setUpClass(cls):
        cls.disc = tempfile.mkdtemp()
        why_not = mount_private_tmpfs(cls.disc, 4 * 1024 * 1024)
        if why_not is not None:
            os.rmdir(cls.disc)
            raise unittest.SkipTest("a full disc cannot be arranged here (%s); the file size limit and the "
                                    "in-process write faults cover the same paths" % why_not)
        super().setUpClass()

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["umount", cls.disc])
        os.rmdir(cls.disc)
        super().tearDownClass()

    def fill(self, free):
        """Fills the disc, then frees `free` bytes (whole pages)."""
        filler = os.path.join(self.disc, "filler")
        fd = os.open(filler, os.O_WRONLY | os.O_CREAT | os.O_TRUNC)
        try:
            while True:
                os.write(fd, bytes(64 * 1024))
        except OSError:
            pass
        finally:
            os.close(fd)
        if free > 0:
            pages = -(-os.path.getsize(filler) // PAGE)
            os.truncate(filler, (pages - free // PAGE) * PAGE)
        return filler

    def test_every_writer_on_a_full_disc_and_one_page_short(self):
        for writer in self.writers:
            # No page free, and one page less than the output takes (the 96 KiB free for 104 KiB).
            for free in sorted({0, (self.sizes[writer.name] - 1) // PAGE * PAGE}):
                with self.subTest(writer=writer.name, free=free):
                    place = os.path.join(self.disc, "place")
                    os.mkdir(place)
                    path = self.prepare(place, writer)
                    filler = self.fill(free)
                    try:
                        result = run(writer.args(place))
                        self.expect_refused(result, path, "No space left on device")
                    finally:
                        shutil.rmtree(place)
                        os.remove(filler)


if __name__ == "__main__":
    unittest.main()
