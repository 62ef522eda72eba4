# Thin front for CMake + Ninja. The two commands a fresh machine needs:
#   make sample   build, run the converter on a scratch copy of the bundled sample data, show what changed
#   make test     build with warnings as errors and run every test, plainly and under ASan + UBSan
JOBS ?= $(shell nproc)

.PHONY: all build sample test test-plain test-sanitize bench tools clean

all: build

tools:
	@bash scripts/ensure-tools.sh

build: tools
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORKA_BUILD_TESTS=OFF
	cmake --build build/release -j $(JOBS)

sample: build
	bash scripts/run-sample.sh build/release/converter/vorka04to05

test: test-plain test-sanitize

test-plain: tools
	cmake -S . -B build/ci -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORKA_WERROR=ON
	cmake --build build/ci -j $(JOBS)
	ctest --test-dir build/ci --output-on-failure -j $(JOBS)

test-sanitize: tools
	cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORKA_WERROR=ON -DVORKA_SANITIZE=ON
	cmake --build build/sanitize -j $(JOBS)
	ctest --test-dir build/sanitize --output-on-failure -j $(JOBS)

bench: tools
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORKA_BUILD_TESTS=OFF -DVORKA_BUILD_BENCH=ON
	cmake --build build/bench -j $(JOBS)

clean:
	rm -rf build sample-run
