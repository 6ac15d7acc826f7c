# The two everyday commands: `make run` and `make test`.
# Both install the Debian packages they need (apt-get, when run as root), configure and build.

JOBS ?= $(shell nproc)
PACKAGES = cmake g++ make pkg-config libboost-dev libgcrypt20-dev libsystemd-dev \
           libgtest-dev libgmock-dev libbenchmark-dev libedit-dev libhiredis-dev chromium \
           qt6-base-dev clang-format
# `make package` and the package's tests: dpkg-deb and dpkg-shlibdeps, lintian, the sandbox
# (bubblewrap), systemd-analyze, and what the throwaway install needs.
PACKAGE_PACKAGES = dpkg-dev lintian bubblewrap systemd adduser iproute2
# The Windows build (mingw-w64, its libgcrypt, GoogleTest's sources) and Wine to test it; the
# window's tests run on a virtual display (Xvfb, with xauth for xvfb-run), with Wine's own
# fonts (Tahoma, the title bar's Marlett) and Liberation Sans for the lists' Arial. The
# end-to-end scripts ask over HTTP with curl and hold a port with python3.
WINDOWS_PACKAGES = g++-mingw-w64-x86-64-posix libgcrypt-mingw-w64-dev googletest wine64 wine zip \
                   xvfb xauth fonts-wine fonts-liberation curl python3
VERSION = $(shell grep -o -m 1 'Grevik VERSION [0-9.]*' CMakeLists.txt | cut -d ' ' -f 3)
# Only `make bench` needs Redis, for comparison.
BENCH_PACKAGES = redis-server
FUZZ_PACKAGES = clang
# `make screenshots` runs the window on a virtual display.
SCREENSHOT_PACKAGES = xvfb
FUZZ_SECONDS ?= 60

.PHONY: all deps build build-asan build-win windows test-windows run test format-check package \
        package-deps bench soak hostile fuzz screenshots clean

all: build

deps:
	@sh tools/ensure-packages.sh $(PACKAGES)

build/CMakeCache.txt:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo

build-asan/CMakeCache.txt:
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DGREVIK_SANITIZE=ON -DGREVIK_BENCH=OFF

build: deps build/CMakeCache.txt
	cmake --build build -j $(JOBS)

build-win/CMakeCache.txt:
	cmake -S . -B build-win -DCMAKE_BUILD_TYPE=Release -DGREVIK_BENCH=OFF \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake

build-win: deps build-win/CMakeCache.txt
	@sh tools/ensure-packages.sh $(WINDOWS_PACKAGES)
	cmake --build build-win -j $(JOBS)

# grevik.exe and grevikctl.exe for 64-bit Windows, packed with the sample settings, wwwroot and lng.
windows: build-win
	bash tools/windows/pack.sh build-win dist/grevik-$(VERSION)-win64.zip

# The Windows test programs under Wine, in a Wine prefix of this run's own.
test-windows: build build-win
	rm -rf build-win/wineprefix
	cd build-win && ctest --output-on-failure -j $(JOBS)

build-asan: deps build-asan/CMakeCache.txt
	cmake --build build-asan -j $(JOBS)

# The program reads build/grevik.ini (its own name with ".ini"); seed it from the sample.
build/grevik.ini: config/grevik.ini | build/CMakeCache.txt
	cp config/grevik.ini build/grevik.ini

# Static files are served from wwwroot beside the program.
build/wwwroot: wwwroot | build/CMakeCache.txt
	rm -rf build/wwwroot && cp -r wwwroot build/wwwroot

# Builds only the server, so that a first run does not wait for the tests and benchmarks.
run: deps build/CMakeCache.txt build/grevik.ini build/wwwroot
	cmake --build build -j $(JOBS) --target grevik
	cd build && ./grevik

# Every C++ file as clang-format lays it out by .clang-format.
format-check: deps
	git ls-files '*.cc' '*.h' | xargs clang-format --dry-run -Werror

package-deps:
	@sh tools/ensure-packages.sh $(PACKAGE_PACKAGES)

# Linux, the sanitizers, and the Windows build under Wine (whose end-to-end run compares
# grevik.exe with build/grevik).
test: format-check package-deps build build-asan build-win
	cd build && ctest --output-on-failure -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	    ctest --output-on-failure -j $(JOBS)
	$(MAKE) test-windows

# dist/grevik_<version>_amd64.deb from the normal build (packaging/build-deb.sh).
package: package-deps build
	sh packaging/build-deb.sh build dist

# Grevik against Redis under grevik-loadgen, then the micro-benchmarks (Release, build-bench).
bench: deps
	@sh tools/ensure-packages.sh $(BENCH_PACKAGES)
	bash bench/run_bench.sh

# A long run against build/grevik: SOAK_CONNECTIONS clients of mixed commands for SOAK_SECONDS
# with table and memory checkpoints, then SOAK_IDLE idle registered connections.
soak: deps
	bash tools/soak/run_soak.sh

# Careless and hostile clients (never-reading floods, churn, long fields, forged log lines, bad
# reply headers, departed queues) against build/grevik; prints one table. HOSTILE_ARGS passes
# options to grevik-hostile (--only 2u, --seconds 30, ...).
hostile: deps
	bash tools/hostile/run_hostile.sh $(HOSTILE_ARGS)

# libFuzzer targets (clang, build-fuzz), each run for FUZZ_SECONDS.
fuzz: deps
	@sh tools/ensure-packages.sh $(FUZZ_PACKAGES)
	CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGREVIK_FUZZ=ON \
	    -DGREVIK_TESTS=OFF -DGREVIK_BENCH=OFF
	cmake --build build-fuzz -j $(JOBS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) sh fuzz/run_fuzz.sh build-fuzz

# Pictures of the operator window (Xvfb) in docs/screenshots/: the Qt window, then the Windows
# window under Wine.
screenshots: deps build/CMakeCache.txt build-win/CMakeCache.txt
	@sh tools/ensure-packages.sh $(SCREENSHOT_PACKAGES) $(WINDOWS_PACKAGES)
	JOBS=$(JOBS) bash tools/screenshots/run_screenshots.sh
	JOBS=$(JOBS) bash tools/screenshots/run_windows_screenshots.sh

clean:
	rm -rf build build-asan build-bench build-fuzz build-win dist
