# make run   installs what is missing, builds the optimized program and starts it
# make test  installs what is missing, builds with the checks, starts the test servers on loopback and runs every test
BUILD    ?= build
# The program a grower runs is built optimized, as the benchmarks measure it; the tests keep the debug build.
RUN_BUILD ?= $(BUILD)-release
JOBS     ?= $(shell nproc)
GENERATOR = $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
# Clang where it is installed (make deps installs it): it builds this tree in about half the time of GCC.
COMPILER  = $(shell command -v clang++ >/dev/null 2>&1 && echo "-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")

.PHONY: all deps configure build run-build run test bench clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) $(GENERATOR) $(COMPILER) -DCMAKE_BUILD_TYPE=Debug

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run-build: deps
	@test -f $(RUN_BUILD)/CMakeCache.txt || cmake -S . -B $(RUN_BUILD) $(GENERATOR) $(COMPILER) -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF
	cmake --build $(RUN_BUILD) -j $(JOBS)

run: run-build
	$(RUN_BUILD)/app/kolvanta-eab

test: build
	scripts/run-tests.sh $(BUILD) $(JOBS)

bench: deps
	cmake -S . -B $(BUILD)-bench $(GENERATOR) $(COMPILER) -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCHMARKS=ON
	cmake --build $(BUILD)-bench -j $(JOBS)

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(RUN_BUILD)
