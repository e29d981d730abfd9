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
         "share/man/man1/quarlow.1", "share/man/man1/quarlow-batch.1",
         "include/quarlow/quarlow.h", "lib/libquarlow.a", "lib/libquarlow.so",
         "lib/pkgconfig/quarlow.pc", "lib/cmake/quarlow/quarlowConfig.cmake"]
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

    def test_library_builds_against_installed_files(self):
        # A program built with pkg-config, and one with find_package against
        # each library, give the page's text as the program writes it.
        program = (
            "#include <quarlow/quarlow.h>\n#include <cstdio>\n"
            "int main(int argc, char **argv) {\n"
            "  try {\n"
            "    quarlow::Document doc = quarlow::Document::open(argv[1]);\n"
            "    for (int i = 1; i <= doc.pageCount(); ++i)\n"
            "      fputs(doc.page(i).text(quarlow::Mode::Layout, quarlow::CharSet::Latin1)"
            ".c_str(), stdout);\n"
            "    quarlow::Document::open(argv[2]);\n"
            "  } catch (const quarlow::PDFError &e) {\n"
            "    fprintf(stderr, \"PDFError: %s\\n\", e.what());\n"
            "    return 2;\n"
            "  }\n"
            "  return 0;\n"
            "}\n")
        cmakelists = (
            "cmake_minimum_required(VERSION 3.16)\nproject(use CXX)\n"
            "set(CMAKE_CXX_STANDARD 17)\nfind_package(quarlow 0.91 REQUIRED)\n"
            "add_executable(use_shared use.cc)\n"
            "target_link_libraries(use_shared PRIVATE quarlow::quarlow)\n"
            "add_executable(use_static use.cc)\n"
            "target_link_libraries(use_static PRIVATE quarlow::quarlow_static)\n")
        built = subprocess.run([os.path.join(BUILD, "quarlow"), SAMPLE, "-"],
                               capture_output=True)
        with tempfile.TemporaryDirectory() as dest:
            self.assertEqual(install(dest).returncode, 0)
            root = dest + PREFIX
            lib = os.path.join(root, "lib")
            src = os.path.join(dest, "use")
            os.makedirs(src)
            with open(os.path.join(src, "use.cc"), "w") as f:
                f.write(program)
            with open(os.path.join(src, "CMakeLists.txt"), "w") as f:
                f.write(cmakelists)
            env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(lib, "pkgconfig"))
            flags = subprocess.run(["pkg-config", "--cflags", "--libs", "quarlow"], env=env,
                                   capture_output=True, text=True)
            self.assertEqual(flags.returncode, 0, flags.stderr)
            sanitize = (["-fsanitize=address,undefined"]
                        if os.environ.get("QUARLOW_SANITIZED") == "1" else [])
            exe = os.path.join(dest, "use_pc")
            r = subprocess.run(["g++", "-std=c++17", os.path.join(src, "use.cc"), "-o", exe]
                               + sanitize + flags.stdout.split(), capture_output=True, text=True)
            self.assertEqual(r.returncode, 0, r.stderr)
            r = subprocess.run(["cmake", "-S", src, "-B", os.path.join(dest, "b"),
                                "-DCMAKE_PREFIX_PATH=" + root,
                                "-DCMAKE_EXE_LINKER_FLAGS=" + " ".join(sanitize)],
                               capture_output=True, text=True)
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            r = subprocess.run(["cmake", "--build", os.path.join(dest, "b")],
                               capture_output=True, text=True)
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            run_env = dict(os.environ, LD_LIBRARY_PATH=lib)
            for exe in [exe, os.path.join(dest, "b", "use_shared"),
                        os.path.join(dest, "b", "use_static")]:
                ran = subprocess.run([exe, SAMPLE, os.path.join(dest, "missing.pdf")],
                                     env=run_env, capture_output=True)
                self.assertEqual(ran.stdout, built.stdout, exe)
                self.assertEqual(ran.returncode, 2, exe)
                self.assertIn(b"PDFError: ", ran.stderr, exe)
            # The static one needs no library at run time.
            ldd = subprocess.run(["ldd", os.path.join(dest, "b", "use_static")],
                                 capture_output=True, text=True)
            self.assertNotIn("libquarlow", ldd.stdout)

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
