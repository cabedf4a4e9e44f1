# Quick start: `make run` and `make test`.
PRESET ?= dev
BUILD  := build/$(PRESET)

.PHONY: setup configure build run test bench format check-format clean

setup:
	@scripts/setup

$(BUILD)/build.ninja: CMakeLists.txt CMakePresets.json
	cmake --preset $(PRESET)

configure: setup $(BUILD)/build.ninja

build: configure
	cmake --build --preset $(PRESET)

run: build
	@scripts/run-demo $(BUILD)

test: build
	ctest --preset $(PRESET) -j2

bench: build
	@scripts/setup bench
	@scripts/bench $(BUILD)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

check-format:
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build
