# Thin front for CMake + Ninja. The two commands a fresh machine needs:
#   make sample   build, run the converter on a scratch copy of the bundled sample data, show what changed
#   make test     build with warnings as errors and run every test, plainly and under ASan + UBSan,
#                 build the Debian packages, check what they hold and that they are built bit for bit
#                 alike in two folders, run every fuzz target briefly
#                 and clang-tidy over the sources
# and:
#   make package  the Debian packages (programs; toolkit for developers) in build/package
#   make fuzz     build the libFuzzer targets with clang (build/fuzz) and run each FUZZ_SECONDS (30)
#   make fuzz-coverage  the lines of the sources the fuzz corpora reach (build/fuzz-coverage)
#   make tidy     clang-tidy over the sources; fails on any finding
JOBS ?= $(shell nproc)

FUZZ_SECONDS ?= 30
FUZZ_CXX ?= clang++-14
FUZZ_CONFIG = -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORKA_FUZZ=ON -DVORKA_WERROR=ON \
              -DVORKA_BUILD_TESTS=OFF -DVORKA_BUILD_PROGRAMS=OFF -DVORKA_INSTALL=OFF

.PHONY: all build sample test test-plain test-sanitize test-package test-fuzz package bench tools clean \
        fuzz fuzz-build fuzz-coverage tidy

all: build

tools:
	@bash scripts/ensure-tools.sh

build: tools
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORKA_BUILD_TESTS=OFF
	cmake --build build/release -j $(JOBS)

sample: build
	bash scripts/run-sample.sh build/release/converter/vorka04to05

test: test-plain test-sanitize test-package test-fuzz tidy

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

# The packages are checked, then built twice more from two copies of the tree in other
# folders and compared byte for byte.
test-package: package
	bash scripts/check-packages.sh build/package
	JOBS=$(JOBS) bash scripts/reproducible-packages.sh

package:
	@bash scripts/ensure-tools.sh package
	JOBS=$(JOBS) bash scripts/build-packages.sh build/package

# Only what the fuzz targets link is built, with clang, libFuzzer, ASan and UBSan.
fuzz-build:
	@bash scripts/ensure-tools.sh fuzz
	CXX=$(FUZZ_CXX) cmake -S . -B build/fuzz $(FUZZ_CONFIG)
	cmake --build build/fuzz -j $(JOBS) --target vorka_fuzzers

fuzz: fuzz-build
	bash scripts/run-fuzzers.sh build/fuzz $(FUZZ_SECONDS)

test-fuzz: fuzz

fuzz-coverage:
	@bash scripts/ensure-tools.sh fuzz
	CXX=$(FUZZ_CXX) cmake -S . -B build/fuzz-coverage $(FUZZ_CONFIG) -DVORKA_WERROR=OFF -DVORKA_FUZZ_COVERAGE=ON
	cmake --build build/fuzz-coverage -j $(JOBS) --target vorka_fuzzers
	bash scripts/fuzz-coverage.sh build/fuzz-coverage $(FUZZ_CORPORA)

# The compile commands of a configured build (nothing is compiled) name every source.
tidy:
	@bash scripts/ensure-tools.sh tidy
	cmake -S . -B build/tidy -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DVORKA_BUILD_TESTS=OFF -DVORKA_INSTALL=OFF
	bash scripts/run-tidy.sh build/tidy $(JOBS)

bench:
	@bash scripts/ensure-tools.sh bench
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORKA_BUILD_TESTS=OFF -DVORKA_BUILD_BENCH=ON
	cmake --build build/bench -j $(JOBS)

clean:
	rm -rf build sample-run
