# Thin wrapper over CMake. `make run` starts the program, `make test` runs the tests,
# `make install PREFIX=...` installs it, `make package` builds a Debian package.
BUILD_DIR          ?= build
SANITIZE_BUILD_DIR ?= build-sanitize
BENCH_BUILD_DIR    ?= build-bench
FUZZ_BUILD_DIR     ?= build-fuzz
FUZZ_SECONDS       ?= 60
FUZZ_TARGETS       := tiff record picture mask
JOBS               ?= $(shell nproc 2>/dev/null || echo 2)
ARGS               ?=
PREFIX             ?= /usr/local
# The benchmark's reference script needs the system's numpy, OpenCV and tifffile.
PYTHON             ?= $(shell test -x /usr/bin/python3 && echo /usr/bin/python3 || echo python3)

CMAKE_GEN := -G Ninja

.PHONY: all deps build run test test-sanitize bench fuzz install package check-install clean

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release

build: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "No display is available. Start Ondelle under a virtual X server instead:"; \
	  echo "  xvfb-run -a $(BUILD_DIR)/src/app/ondelle $(ARGS)"; \
	  exit 1; \
	fi
	$(BUILD_DIR)/src/app/ondelle $(ARGS)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

package: build
	cd $(BUILD_DIR) && cpack

# Installs into a temporary prefix, builds the package and checks both.
check-install: build
	bash scripts/check-install.sh $(BUILD_DIR)

$(SANITIZE_BUILD_DIR)/build.ninja:
	cmake -S . -B $(SANITIZE_BUILD_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DONDELLE_SANITIZE=ON

test-sanitize: deps $(SANITIZE_BUILD_DIR)/build.ninja
	cmake --build $(SANITIZE_BUILD_DIR) -j $(JOBS)
	ctest --test-dir $(SANITIZE_BUILD_DIR) --output-on-failure -j $(JOBS)

$(BENCH_BUILD_DIR)/build.ninja:
	cmake -S . -B $(BENCH_BUILD_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DONDELLE_BUILD_TESTS=OFF -DONDELLE_BUILD_BENCH=ON

bench: deps $(BENCH_BUILD_DIR)/build.ninja
	cmake --build $(BENCH_BUILD_DIR) -j $(JOBS)
	@set -e; for b in $(BENCH_BUILD_DIR)/bench/*_bench; do echo "== $$b"; "$$b"; done
	$(PYTHON) bench/cli_batch.py $(BENCH_BUILD_DIR)/src/cli/ondelle-cli

# libFuzzer runs each target for FUZZ_SECONDS. New inputs go to the build
# folder's corpus; the committed seeds and regressions are only read. The
# limits make an input that takes gigabytes or hangs a finding.
$(FUZZ_BUILD_DIR)/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DONDELLE_FUZZ=ON -DONDELLE_BUILD_TESTS=OFF

fuzz: deps $(FUZZ_BUILD_DIR)/build.ninja
	cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))
	@set -e; for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD_DIR)/corpus/$$t; \
	  seeds=""; for d in fuzz/corpus/$$t fuzz/regressions/$$t; do [ -d $$d ] && seeds="$$seeds $$d"; done; \
	  echo "== fuzz_$$t for $(FUZZ_SECONDS) s"; \
	  QT_QPA_PLATFORM=offscreen $(FUZZ_BUILD_DIR)/fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) \
	    -rss_limit_mb=2048 -malloc_limit_mb=1024 -timeout=10 -max_len=4096 -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_BUILD_DIR)/fuzz_$$t- $(FUZZ_BUILD_DIR)/corpus/$$t $$seeds; \
	done

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_BUILD_DIR) $(BENCH_BUILD_DIR) $(FUZZ_BUILD_DIR)
