"""pip install ./python as a user runs it, offline, into a fresh virtual
environment (which sees the system's setuptools and wheel): the installed
package imports from the environment and converts a document. The module is
built in the suite's build tree (QUARLOW_CMAKE_BUILD_DIR), which keeps this
test quick; a plain install configures a build of its own.
"""

import os
import subprocess
import sys
import tempfile
import unittest

BUILD = os.environ.get("QUARLOW_BUILD_DIR", "")
SOURCE = os.environ.get("QUARLOW_SOURCE_DIR", "")
SAMPLE = os.path.join(SOURCE, "samples", "sample.pdf")


class PipInstall(unittest.TestCase):
    def test_install_into_a_venv(self):
        with tempfile.TemporaryDirectory() as tmp:
            venv = os.path.join(tmp, "venv")
            subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", venv],
                           check=True)
            py = os.path.join(venv, "bin", "python")
            env = dict(os.environ, QUARLOW_CMAKE_BUILD_DIR=BUILD, PIP_NO_INDEX="1")
            env.pop("PYTHONPATH", None)
            r = subprocess.run([py, "-m", "pip", "install", "--no-build-isolation", "--no-index",
                                os.path.join(SOURCE, "python")], env=env, cwd=tmp,
                               capture_output=True, text=True)
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            code = ("import quarlow, sys\n"
                    "print(quarlow._quarlow.__file__)\n"
                    "with quarlow.open(sys.argv[1]) as d:\n"
                    "    sys.stdout.write(d.text(charset='latin-1'))\n")
            ran = subprocess.run([py, "-c", code, SAMPLE], cwd=tmp, capture_output=True)
            self.assertEqual(ran.returncode, 0, ran.stderr)
            where, text = ran.stdout.split(b"\n", 1)
            self.assertTrue(where.decode().startswith(venv), where)
            cli = subprocess.run([os.path.join(BUILD, "quarlow"), SAMPLE, "-"],
                                 capture_output=True)
            self.assertEqual(text, cli.stdout)


if __name__ == "__main__":
    if not (BUILD and SOURCE):
        sys.exit("run through ctest: QUARLOW_BUILD_DIR and QUARLOW_SOURCE_DIR")
    unittest.main()
