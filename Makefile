# Set-up, build and test in one place. `make run` and `make test` install what
# is missing first (scripts/install-deps), so a fresh Debian 12 needs nothing else.

JOBS   ?= $(shell nproc)
BUILD  ?= build
ASAN   ?= build-asan
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test test-asan bench fuzz package install clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

configure: deps $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/kestrelle

# Every test, then the same tests again built with AddressSanitizer and
# UndefinedBehaviorSanitizer.
test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) test-asan

test-asan: deps
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DKESTRELLE_SANITIZE=ON -DKESTRELLE_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(ASAN) -j $(JOBS)
	cd $(ASAN) && ctest --output-on-failure -j $(JOBS)

bench: build
	scripts/bench

fuzz: deps
	scripts/fuzz

package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(ASAN) build-fuzz
