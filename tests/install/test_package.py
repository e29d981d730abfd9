"""make package as a user runs it, on the suite's build tree: CPack writes a
Debian package whose contents are the installed files under /usr, and the
programs unpacked from it into a scratch root convert a document.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD = os.environ.get("QUARLOW_BUILD_DIR", "")
SOURCE = os.environ.get("QUARLOW_SOURCE_DIR", "")
SAMPLE = os.path.join(SOURCE, "samples", "sample.pdf")
SKIP = 77
FILES = ["./usr/bin/quarlow", "./usr/bin/quarlow-batch",
         "./usr/libexec/quarlow/quarlow-batch-run", "./usr/share/man/man1/quarlow.1",
         "./usr/share/man/man1/quarlow-batch.1", "./usr/include/quarlow/quarlow.h",
         "./usr/lib/libquarlow.a", "./usr/lib/libquarlow.so.0"]


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="quarlow-package-test")
        r = subprocess.run(["cpack", "-G", "DEB", "--config",
                            os.path.join(BUILD, "CPackConfig.cmake"), "-B", cls.tmp],
                           capture_output=True, text=True)
        if r.returncode != 0:
            raise RuntimeError("cpack failed: %s%s" % (r.stdout, r.stderr))
        debs = [n for n in os.listdir(cls.tmp) if n.endswith(".deb")]
        if len(debs) != 1:
            raise RuntimeError("cpack wrote %s" % debs)
        cls.deb = os.path.join(cls.tmp, debs[0])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def field(self, name):
        r = subprocess.run(["dpkg-deb", "-f", self.deb, name], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r.stdout.strip()

    def test_contents_and_fields(self):
        r = subprocess.run(["dpkg-deb", "-c", self.deb], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        # A link's line ends in " -> TARGET".
        listed = {line.split(" -> ")[0].split()[-1]: line.split()[0]
                  for line in r.stdout.splitlines()}
        for f in FILES:
            self.assertIn(f, listed)
        for f in FILES[:3]:
            self.assertEqual(listed[f], "-rwxr-xr-x", f)
        # Nothing of the build or test tree comes along.
        self.assertEqual([p for p in listed if not p.startswith("./usr/")], [])
        self.assertEqual(self.field("Package"), "quarlow")
        built = subprocess.run([os.path.join(BUILD, "quarlow"), "--version"],
                               capture_output=True, text=True)
        self.assertEqual(built.stdout.split("\n")[0], "quarlow version " + self.field("Version"))
        self.assertIn("python3", self.field("Depends"))

    def test_unpacked_programs_convert(self):
        root = os.path.join(self.tmp, "root")
        r = subprocess.run(["dpkg", "-x", self.deb, root], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        quarlow = os.path.join(root, "usr", "bin", "quarlow")
        built = subprocess.run([os.path.join(BUILD, "quarlow"), SAMPLE, "-"], capture_output=True)
        ran = subprocess.run([quarlow, SAMPLE, "-"], capture_output=True)
        self.assertEqual((ran.returncode, ran.stdout), (0, built.stdout))
        self.assertNotEqual(built.stdout, b"")
        # The batch converter finds its runner below the same prefix.
        out = os.path.join(self.tmp, "text")
        r = subprocess.run([os.path.join(root, "usr", "bin", "quarlow-batch"), "--quiet",
                            "--quarlow", quarlow, "--memory-limit", "0", SAMPLE, "-o", out],
                           capture_output=True, text=True, timeout=120)
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        with open(os.path.join(out, "sample.txt"), "rb") as f:
            self.assertEqual(f.read(), built.stdout)


if __name__ == "__main__":
    if not (BUILD and SOURCE):
        sys.exit("run through ctest: QUARLOW_BUILD_DIR and QUARLOW_SOURCE_DIR name the build "
                 "and the source")
    for tool in ("cpack", "dpkg-deb", "dpkg"):
        if not shutil.which(tool):
            print("skipped: %s is not installed (Debian: dpkg-dev)" % tool)
            sys.exit(SKIP)
    unittest.main()
