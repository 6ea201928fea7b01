# Top-level entry points: `make` (set-up and SDK tree), `make test`, `make demo`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build test demo bench clean

all: build

deps:
	@scripts/install-deps.sh

$(BUILD_DIR)/build.ninja: | deps
	cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS)

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS)

build: $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600

# The demo runs against the SDK tree it just built, in private runtime and settings
# directories unless the caller chose them.
demo: build
	@tmp=$$(mktemp -d); \
	QARNIX_SDK="$${QARNIX_SDK:-$(abspath $(BUILD_DIR))/sdk}" \
	XDG_RUNTIME_DIR="$${XDG_RUNTIME_DIR:-$$tmp}" \
	APPDATA="$${APPDATA:-$$tmp/appdata}" \
	$(BUILD_DIR)/bin/qarnix_demo; rc=$$?; rm -rf "$$tmp"; exit $$rc

bench: build
	@for b in $(BUILD_DIR)/bin/bench_*; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD_DIR)
