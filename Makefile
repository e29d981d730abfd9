# Thin wrapper over CMake: `make run [PDF=file.pdf]` converts, `make test` runs every test,
# `make python [PYTHON=venv/bin/python]` installs the Python package (offline),
# `make install [PREFIX=/usr/local] [DESTDIR=...]` installs, `make uninstall` undoes it,
# `make package` builds a Debian package in build-package/.
BUILD ?= build
JOBS ?= 4
PDF ?= samples/sample.pdf
PREFIX ?= /usr/local
PYTHON ?= python3
TSAN_TESTS ?= PDFDoc.Documents*:PDFDoc.Each*:Error.*
MAKEFLAGS += --no-print-directory

.PHONY: all build programs run test asan tsan install uninstall package python clean
all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# What install puts down, and nothing that needs GoogleTest.
programs:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target quarlow quarlow-batch-run

run: programs
	$(BUILD)/quarlow "$(PDF)" -

# The suite's build needs GoogleTest; the tests that skip say why at the end.
test:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARLOW_TESTS=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest -j $(JOBS) --output-on-failure --output-junit junit.xml; status=$$?; \
	  cd $(CURDIR) && \
	  tests/report_skips.sh $(BUILD); exit $$status

install: programs
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

package:
	cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DQUARLOW_TESTS=OFF >/dev/null
	cmake --build build-package -j $(JOBS)
	cd build-package && cpack -G DEB

uninstall:
	DESTDIR="$(DESTDIR)" cmake --build $(BUILD) --target uninstall

# Into the environment PYTHON belongs to (a virtual environment, say), without
# network: setuptools and wheel must be there already.
python:
	QUARLOW_JOBS=$(JOBS) $(PYTHON) -m pip install --no-build-isolation --no-index ./python

asan:
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQUARLOW_SANITIZE=ON -DQUARLOW_TESTS=ON >/dev/null
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest -j $(JOBS) --output-on-failure --output-junit junit.xml; status=$$?; \
	  cd $(CURDIR) && \
	  tests/report_skips.sh build-asan; exit $$status

# The tests that read documents in several threads at once, under the thread
# sanitizer.
tsan:
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARLOW_SANITIZE_THREAD=ON -DQUARLOW_TESTS=ON >/dev/null
	cmake --build build-tsan -j $(JOBS) --target quarlow_tests
	TSAN_OPTIONS=halt_on_error=1 build-tsan/tests/quarlow_tests --gtest_filter='$(TSAN_TESTS)'

clean:
	rm -rf build build-asan build-tsan build-package
