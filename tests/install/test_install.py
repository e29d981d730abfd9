"""make install as a user runs it: the files land under PREFIX inside DESTDIR,
the installed program converts, and uninstall takes them away again. Leaves
one installation in QUARLOW_INSTALLED for the tests that run installed files.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD = os.environ.get("QUARLOW_BUILD_DIR", "")
SOURCE = os.environ.get("QUARLOW_SOURCE_DIR", "")
INSTALLED = os.environ.get("QUARLOW_INSTALLED", "")
PREFIX = "/usr/local"
FILES = ["bin/quarlow", "bin/quarlow-batch", "libexec/quarlow/quarlow-batch-run",
         "share/man/man1/quarlow.1", "share/man/man1/quarlow-batch.1"]
SAMPLE = os.path.join(SOURCE, "samples", "sample.pdf")


def install(destdir):
    env = dict(os.environ, DESTDIR=destdir)
    return subprocess.run(["cmake", "--install", BUILD, "--prefix", PREFIX], env=env,
                          capture_output=True, text=True)


class InstallTest(unittest.TestCase):
    def test_install_run_uninstall(self):
        with tempfile.TemporaryDirectory() as dest:
            r = install(dest)
            self.assertEqual(r.returncode, 0, r.stderr)
            root = dest + PREFIX
            for f in FILES:
                self.assertTrue(os.path.isfile(os.path.join(root, f)), f)
            for f in FILES[:3]:
                self.assertTrue(os.access(os.path.join(root, f), os.X_OK), f)

            built = subprocess.run([os.path.join(BUILD, "quarlow"), SAMPLE, "-"],
                                   capture_output=True)
            self.assertEqual(built.returncode, 0)
            quarlow = os.path.join(root, "bin", "quarlow")
            ran = subprocess.run([quarlow, SAMPLE, "-"], capture_output=True)
            self.assertEqual((ran.returncode, ran.stdout, ran.stderr),
                             (0, built.stdout, built.stderr))
            with open(SAMPLE, "rb") as f:
                piped = subprocess.run([quarlow, "-", "-"], stdin=f, capture_output=True)
            self.assertEqual((piped.returncode, piped.stdout), (0, built.stdout))

            batch = subprocess.run([os.path.join(root, "bin", "quarlow-batch"), "--help"],
                                   capture_output=True, text=True)
            self.assertEqual(batch.returncode, 0, batch.stderr)
            self.assertIn("INPUT... -o OUTDIR", batch.stdout)

            env = dict(os.environ, DESTDIR=dest)
            r = subprocess.run(["cmake", "--build", BUILD, "--target", "uninstall"], env=env,
                               capture_output=True, text=True)
            self.assertEqual(r.returncode, 0, r.stderr)
            for f in FILES:
                self.assertFalse(os.path.exists(os.path.join(root, f)), f)

    @classmethod
    def tearDownClass(cls):
        # The installation the other tests use, made last so that the
        # manifest in the build tree describes it.
        shutil.rmtree(INSTALLED, ignore_errors=True)
        r = install(INSTALLED)
        if r.returncode != 0:
            raise RuntimeError("install into %s failed: %s" % (INSTALLED, r.stderr))


if __name__ == "__main__":
    if not (BUILD and SOURCE and INSTALLED):
        sys.exit("run through ctest: QUARLOW_BUILD_DIR, QUARLOW_SOURCE_DIR and "
                 "QUARLOW_INSTALLED name the build, the source and the installation")
    unittest.main()
