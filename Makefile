# Top-level entry points: `make` (set-up and SDK tree), `make test`, `make demo`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build test demo bench asan tsan fuzz clean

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
# directories unless the caller chose them, and leaves its pictures, profile and summary in
# DEMO_OUT.
DEMO_OUT ?= $(BUILD_DIR)/demo
demo: build
	@tmp=$$(mktemp -d); \
	QARNIX_SDK="$${QARNIX_SDK:-$(abspath $(BUILD_DIR))/sdk}" \
	XDG_RUNTIME_DIR="$${XDG_RUNTIME_DIR:-$$tmp}" \
	APPDATA="$${APPDATA:-$$tmp/appdata}" \
	$(BUILD_DIR)/bin/qarnix_demo --out "$(DEMO_OUT)"; rc=$$?; rm -rf "$$tmp"; exit $$rc

bench: build
	@for b in $(BUILD_DIR)/bin/bench_*; do echo "== $$b"; $$b; done

# Every test under sanitizers, in a build directory of its own: `make asan` runs
# AddressSanitizer and UndefinedBehaviorSanitizer together, `make tsan` ThreadSanitizer.
SANITIZER_DIR = $(abspath tests/sanitizers)
asan: deps
	cmake -S . -B build-asan -G Ninja -DQARNIX_SANITIZE=address,undefined $(CMAKE_FLAGS)
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure -j $(JOBS) --timeout 900

tsan: deps
	cmake -S . -B build-tsan -G Ninja -DQARNIX_SANITIZE=thread $(CMAKE_FLAGS)
	cmake --build build-tsan -j $(JOBS)
	cd build-tsan && TSAN_OPTIONS=suppressions=$(SANITIZER_DIR)/tsan.supp \
		ctest --output-on-failure -j $(JOBS) --timeout 900

# Coverage-guided fuzzing with clang's libFuzzer, ASan and UBSan, in a build directory of
# its own: every target for FUZZ_SECONDS each (or only FUZZ_TARGETS), corpora and crash
# files kept there (see fuzz/run.sh).
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 180
FUZZ_TARGETS ?=
fuzz:
	@scripts/install-deps.sh fuzz
	cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
		-DQARNIX_FUZZ=ON "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only" $(CMAKE_FLAGS)
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_targets
	fuzz/run.sh $(FUZZ_DIR) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	rm -rf $(BUILD_DIR) build-asan build-tsan $(FUZZ_DIR)
