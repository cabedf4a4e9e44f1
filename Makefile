# Quick start: `make run` and `make test`.
PRESET ?= dev
BUILD  := build/$(PRESET)
FUZZ_BUILD := build/fuzz
# Seconds each fuzz target runs under `make fuzz`; `make test` runs each for 10.
FUZZ_SECONDS ?= 60
FUZZ_CXX ?= clang++-19
FUZZ_CC  ?= clang-19
# Parallel jobs of every build and test run: the cores this process may use (a CPU set given with
# taskset or a container's limit counts, not the machine's).
JOBS ?= $(shell nproc)

.PHONY: setup configure build run test bench format check-format clean check-asan check-release \
	fuzz fuzz-build package package-windows check-package check-apt release

setup:
	@scripts/setup

$(BUILD)/build.ninja: CMakeLists.txt CMakePresets.json
	cmake --preset $(PRESET)

configure: setup $(BUILD)/build.ninja

build: configure
	cmake --build --preset $(PRESET) -j $(JOBS)

# The client and the demo service, and nothing else: no tests, benchmarks or Windows layer.
run:
	@scripts/setup run
	@$(MAKE) --no-print-directory $(BUILD)/build.ninja
	cmake --build --preset $(PRESET) -j $(JOBS) --target mirv demo_site demo_update
	@scripts/run-demo $(BUILD)

test: build fuzz-build
	ctest --preset $(PRESET) -j $(JOBS)
	FUZZ_SECONDS=10 ctest --test-dir $(FUZZ_BUILD) -L fuzz -j $(JOBS) --output-on-failure

# Every unit and window test again, built with AddressSanitizer and UndefinedBehaviorSanitizer;
# the live-playback tests only in `make test` (see tests/window/media/CMakeLists.txt), and the
# Windows layer's only there too (see tests/window/wine/CMakeLists.txt).
check-asan: setup
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS) -LE playback

# The whole release as a maintainer cuts it, through tools/zarvo-make-release: its builds are the
# release preset's (warnings are errors), with keys, a code-signing certificate and a time-stamp
# authority made for this run only (scripts/check-release).
check-release: setup
	@scripts/check-release

# The release, from the settings file SETTINGS into the new folder OUT outside the sources
# (docs/release.md); RELEASE_ARGS passes --unsigned or --no-timestamp.
release: setup
	@tools/zarvo-make-release -s "$(SETTINGS)" -o "$(OUT)" $(RELEASE_ARGS)

fuzz-build: setup
	cmake -S fuzz -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DCMAKE_C_COMPILER=$(FUZZ_CC)
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

# Each fuzz target for FUZZ_SECONDS, one after another; what they find is kept in
# $(FUZZ_BUILD)/corpus, crashes in $(FUZZ_BUILD)/artifacts.
fuzz: fuzz-build
	FUZZ_SECONDS=$(FUZZ_SECONDS) ctest --test-dir $(FUZZ_BUILD) -L fuzz --output-on-failure

# The Debian package zarvo-tv_VERSION_amd64.deb, in build/deb (PACKAGE=release, the default: the
# release build, with the deployment settings ZARVO_SERVICE_HOST, ZARVO_MAKER_DOMAIN,
# ZARVO_MAKER_NAME and ZARVO_UPDATER_PUBKEY, ZARVO_APT_KEYRING, the apt repository's public key,
# and optionally ZARVO_APT_URL, taken from the environment or the make command line) or in
# build/deb-dev (PACKAGE=dev: the dev build, for the demo service, with a development repository
# key).
PACKAGE ?= release
PACKAGE_PRESET = $(if $(filter dev,$(PACKAGE)),deb-dev,deb)
export ZARVO_SERVICE_HOST ZARVO_MAKER_DOMAIN ZARVO_MAKER_NAME ZARVO_UPDATER_PUBKEY ZARVO_APT_KEYRING \
	ZARVO_APT_URL
package: setup
	cmake --preset $(PACKAGE_PRESET)
	cmake --build --preset $(PACKAGE_PRESET) -j $(JOBS)
	packaging/pack-deb build/$(PACKAGE_PRESET) build/$(PACKAGE_PRESET)

# The Windows installer "ZARVO TV-VERSION-setup.exe", cross-built: in build/windows-package
# (PACKAGE=release, the default, with the deployment settings as for `make package`, and the
# Authenticode settings ZARVO_AUTHENTICODE_* of docs/release.md, without which the files are
# unsigned and it says so) or in build/windows-package-dev (PACKAGE=dev: for the demo service,
# unsigned). ZARVO_CROSS_DEPS_DIR names a folder of cross-built libraries to share.
WINDOWS_PRESET = $(if $(filter dev,$(PACKAGE)),windows-package-dev,windows-package)
package-windows: setup
	@scripts/package-windows $(WINDOWS_PRESET) \
	  $(if $(ZARVO_CROSS_DEPS_DIR),-DZARVO_CROSS_DEPS_DIR=$(ZARVO_CROSS_DEPS_DIR))

# Installs the dev package into a new Debian root, starts it there under Xvfb on the demo service,
# removes it and checks that nothing is left behind. Needs root and the Debian mirror.
check-package: setup
	@scripts/check-package

# The apt update path in a new Debian root: the package of this version installed, the next one
# published by tools/zarvo-apt-repo with a throwaway key and served over HTTPS on loopback,
# `apt-get update && apt-get upgrade` bringing it; another key refused; the source's removal,
# deletion and purge. Needs root and the Debian mirror.
check-apt: setup
	@scripts/check-apt

bench: build
	@scripts/setup bench
	@scripts/bench $(BUILD)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

check-format:
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build
