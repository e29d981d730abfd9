# Thin wrapper over CMake: `make run [PDF=file.pdf]` converts, `make test` runs every test,
# `make install [PREFIX=/usr/local] [DESTDIR=...]` installs, `make uninstall` undoes it.
BUILD ?= build
JOBS ?= 4
PDF ?= samples/sample.pdf
PREFIX ?= /usr/local
MAKEFLAGS += --no-print-directory

.PHONY: all build run test asan install uninstall clean
all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/quarlow "$(PDF)" -

test: build
	cd $(BUILD) && ctest -j $(JOBS) --output-on-failure

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall:
	DESTDIR="$(DESTDIR)" cmake --build $(BUILD) --target uninstall

asan:
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQUARLOW_SANITIZE=ON >/dev/null
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest -j $(JOBS) --output-on-failure

clean:
	rm -rf build build-asan
