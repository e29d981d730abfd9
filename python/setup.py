"""Builds the quarlow package: the module is built by CMake from the
repository around this folder (pybind11-dev and python3-dev), then packed
with quarlow/__init__.py. Offline: pip install --no-build-isolation --no-index ./python

QUARLOW_CMAKE_BUILD_DIR names a configured build tree to build the module in
(the test suite's); QUARLOW_JOBS the build's parallel jobs (default 4).
"""

import os
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = os.environ.get("QUARLOW_CMAKE_BUILD_DIR")
        if not build:
            build = os.path.abspath(os.path.join(self.build_temp, "cmake"))
            subprocess.check_call(["cmake", "-S", ROOT, "-B", build,
                                   "-DCMAKE_BUILD_TYPE=Release", "-DQUARLOW_TESTS=OFF",
                                   "-DQUARLOW_PYTHON_MODULE=ON",
                                   "-DQUARLOW_MODULE_PYTHON=" + sys.executable])
        subprocess.check_call(["cmake", "--build", build, "--target", "_quarlow",
                               "-j", os.environ.get("QUARLOW_JOBS", "4")])
        name = os.path.basename(self.get_ext_filename(ext.name))
        built = os.path.join(build, "python", "quarlow", name)
        if not os.path.exists(built):
            sys.exit("the build made no %s (is it for another Python?)" % built)
        out = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(out), exist_ok=True)
        shutil.copyfile(built, out)


setup(
    name="quarlow",
    version="0.91",
    description="The text of PDF files, and their words with boxes",
    packages=["quarlow"],
    ext_modules=[Extension("quarlow._quarlow", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    python_requires=">=3.7",
    zip_safe=False,
)
