# Thin wrapper over CMake. `make run` starts the program, `make test` runs the tests,
# `make install PREFIX=...` installs it, `make package` builds a Debian package.
BUILD_DIR          ?= build
SANITIZE_BUILD_DIR ?= build-sanitize
BENCH_BUILD_DIR    ?= build-bench
JOBS               ?= $(shell nproc 2>/dev/null || echo 2)
ARGS               ?=
PREFIX             ?= /usr/local
# The benchmark's reference script needs the system's numpy, OpenCV and tifffile.
PYTHON             ?= $(shell test -x /usr/bin/python3 && echo /usr/bin/python3 || echo python3)

CMAKE_GEN := -G Ninja

.PHONY: all deps build run test test-sanitize bench install package check-install clean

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

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_BUILD_DIR) $(BENCH_BUILD_DIR)
