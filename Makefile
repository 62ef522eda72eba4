# Thin front for CMake + Ninja. The two commands a fresh machine needs:
#   make sample   build, run the converter on a scratch copy of the bundled sample data, show what changed
#   make test     build with warnings as errors and run every test, plainly and under ASan + UBSan, and
#                 build the Debian packages and check what they hold
# and:
#   make package  the Debian packages (programs; toolkit for developers) in build/package
JOBS ?= $(shell nproc)

.PHONY: all build sample test test-plain test-sanitize test-package package bench tools clean

all: build

tools:
	@bash scripts/ensure-tools.sh

build: tools
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORKA_BUILD_TESTS=OFF
	cmake --build build/release -j $(JOBS)

sample: build
	bash scripts/run-sample.sh build/release/converter/vorka04to05

test: test-plain test-sanitize test-package

# The plain build compiles the benchmarks too (without running them), so that they keep building.
test-plain:
	@bash scripts/ensure-tools.sh tests bench x11
	cmake -S . -B build/ci -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORKA_WERROR=ON -DVORKA_BUILD_BENCH=ON
	cmake --build build/ci -j $(JOBS)
	ctest --test-dir build/ci --output-on-failure -j $(JOBS)

test-sanitize:
	@bash scripts/ensure-tools.sh tests x11
	cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORKA_WERROR=ON -DVORKA_SANITIZE=ON
	cmake --build build/sanitize -j $(JOBS)
	ctest --test-dir build/sanitize --output-on-failure -j $(JOBS)

test-package: package
	bash scripts/check-packages.sh build/package

package:
	@bash scripts/ensure-tools.sh package
	JOBS=$(JOBS) bash scripts/build-packages.sh build/package

bench:
	@bash scripts/ensure-tools.sh bench
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORKA_BUILD_TESTS=OFF -DVORKA_BUILD_BENCH=ON
	cmake --build build/bench -j $(JOBS)

clean:
	rm -rf build sample-run
