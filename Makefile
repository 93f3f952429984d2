# Set-up on a fresh Debian machine: `make run` or `make test`.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_DIR ?= $(HOME)/.cache/ccache
export CCACHE_NOHASHDIR := 1
export CCACHE_MAXSIZE ?= 20G

.PHONY: deps configure build core run test sanitize bench clean

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The terminal core and its tests alone, built and run before anything above it.
core: configure
	bash scripts/core-tests.sh $(BUILD_DIR) $(JOBS)

run: build
	$(BUILD_DIR)/app/kivo

test: core build
	bash scripts/run-tests.sh $(BUILD_DIR) $(JOBS)
	bash scripts/fuzz-smoke.sh $(BUILD_DIR)-fuzz $(JOBS)

# The same tests built with AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: deps
	cmake -S . -B $(BUILD_DIR)-asan -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DKIVO_SANITIZE=address,undefined $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR)-asan -j $(JOBS)
	bash scripts/run-tests.sh $(BUILD_DIR)-asan $(JOBS)

bench: build
	bash scripts/run-benchmarks.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR)
