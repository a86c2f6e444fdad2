# solids: build, run and test on a Debian machine. Every target first installs the Debian
# packages it lacks with apt-get (deps-*), which needs root and the network; without root it
# names them and stops. What each target runs, and what it needs beyond its packages:
#   make run           builds ./build/solids and starts it; ARGS='--terminal ...' passes options
#   make test          the whole suite, as CI runs it (.ci/run): the seven legs below in turn,
#                      so it needs what they need (root, the network, chromium, the ARM cross
#                      compiler and qemu-user, all installed by it)
#   make check         the quick loop while changing code: test-normal alone
#   make test-normal   GCC's Release build with -Werror, and its ctest suite
#   make test-asan     the suite built with AddressSanitizer and UBSan; any report fails
#   make test-clang    the suite built with clang, whose warnings and code differ from GCC's
#   make test-soft     the suite in the software extended format, and its traces against the
#                      x87 build's (tools/compare-traces.sh)
#   make test-arm64    the headless-only build for 64-bit ARM: its tests and its traces
#                      against x86-64's, under qemu-user (a cross compiler, qemu-user)
#   make test-web      the page: its traces under node against the native ones, its frame's
#                      cost, its test in a browser (the network for npm; chromium)
#   make test-package  the package linted, installed into a fresh Debian root and purged
#                      (root, and the network for debootstrap, every time)
#   make web           the page for a web browser, into build-web/site (the network for npm)
#   make package       the Debian package, build/solids_VERSION_ARCH.deb
#   make bench         the benchmarks, pinned to one core (Google Benchmark, SDL2_gfx);
#                      rewrites the tables of docs/benchmarks.md it measures
#   make fuzz          the libFuzzer targets, one per input, sharing FUZZ_SECONDS (60) (clang)
#   make fuzz-long     a campaign: each target for FUZZ_SECONDS, FUZZ_JOBS (1) at once; the
#                      corpora in fuzz/corpus/ minimized afresh with the finds
#   make fuzz-coverage the share of each reader's lines the committed corpora reach (llvm-14)
#   make format        clang-format over every source; make format-check only reports
#   make clean         removes every build folder
# JOBS (nproc): parallel jobs of builds and tests; BUILD (build): the build folders' prefix.

BUILD     ?= build
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
ARGS      ?=
RUN_PKGS  := g++ cmake make libsdl2-dev libpng-dev libgif-dev libcli11-dev nlohmann-json3-dev
TEST_PKGS := $(RUN_PKGS) googletest libgtest-dev xvfb xauth xdotool x11-apps x11-utils tmux clang libclang-rt-14-dev \
             pkg-config libsixel-dev xterm kitty mandoc libglib2.0-bin shared-mime-info desktop-file-utils
BENCH_PKGS := $(RUN_PKGS) python3 pkg-config libbenchmark-dev libsdl2-gfx-dev xvfb xauth mesa-utils
# The fuzz targets' coverage: llvm-profdata and llvm-cov of clang's release.
FUZZ_COVERAGE_PKGS := $(TEST_PKGS) llvm-14
# The ARM64 build: the cross compiler, qemu-user to run what it builds,
# GoogleTest's sources (googletest) to build the tests with it, and the
# header-only libraries (CLI11, nlohmann/json).
ARM64_PKGS := g++ cmake make libcli11-dev nlohmann-json3-dev googletest g++-aarch64-linux-gnu qemu-user
# The browser build: Debian's emscripten (its optimizer runs under node with
# Debian's modules), CLI11's headers for the node variant, nlohmann/json's for the
# glTF reader; the browser test drives Debian's chromium. npm comes with the
# machine's Node.js, else Debian's.
WEB_PKGS  := cmake make libcli11-dev nlohmann-json3-dev emscripten nodejs
WEB_TEST_PKGS := $(WEB_PKGS) $(RUN_PKGS) chromium
WEB_ENV   := NODE_PATH=/usr/share/nodejs
# CPack's Debian package: dpkg-shlibdeps (dpkg-dev) works out the dependencies
# of the binaries, which CPack finds with file. Its checks: the linters of the
# manual page, desktop entry, AppStream metadata and package, and debootstrap.
PACKAGE_PKGS := $(RUN_PKGS) dpkg-dev file
PACKAGE_TEST_PKGS := $(PACKAGE_PKGS) mandoc desktop-file-utils appstream lintian debootstrap
APP_ID := io.github.solids_developers.solids

.PHONY: run test check test-normal test-asan test-clang test-soft test-arm64 test-web headless-x86 web fuzz fuzz-long fuzz-coverage deps-fuzz-coverage bench build deps-run deps-test deps-bench deps-arm64 deps-web deps-web-test deps-npm format format-check clean
.PHONY: package test-package deps-package deps-package-test

define ensure_packages
	@missing=$$(for p in $(1); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing: $$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing >/dev/null || exit 1; \
	  else \
	    echo "Missing packages; install them with:"; \
	    echo "  sudo apt-get install $$missing"; \
	    exit 1; \
	  fi; \
	fi
endef

# The Debian packages of each target, installed where missing (root, the network).
deps-run:
	$(call ensure_packages,$(RUN_PKGS))

deps-test:
	$(call ensure_packages,$(TEST_PKGS))

deps-bench:
	$(call ensure_packages,$(BENCH_PKGS))

deps-fuzz-coverage:
	$(call ensure_packages,$(FUZZ_COVERAGE_PKGS))

deps-arm64:
	$(call ensure_packages,$(ARM64_PKGS))

deps-package:
	$(call ensure_packages,$(PACKAGE_PKGS))

deps-package-test:
	$(call ensure_packages,$(PACKAGE_TEST_PKGS))

# npm: the one the machine's Node.js brings, else Debian's package.
deps-web:
	$(call ensure_packages,$(WEB_PKGS))
	@command -v npm >/dev/null 2>&1 || $(MAKE) --no-print-directory deps-npm

deps-web-test:
	$(call ensure_packages,$(WEB_TEST_PKGS))
	@command -v npm >/dev/null 2>&1 || $(MAKE) --no-print-directory deps-npm

deps-npm:
	$(call ensure_packages,npm)

# The program alone, in $(BUILD) (no tests).
build: deps-run
	cmake -S . -B $(BUILD) -DSOLIDS_TESTS=OFF >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target solids

# The program started, with ARGS.
run: build
	./$(BUILD)/solids $(ARGS)

# The sanitizers' options: stop at the first report, and count leaks too.
SAN_ENV := ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1 \
           UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1

# The whole suite; CI runs it so (.ci/run).
test: test-normal test-asan test-clang test-soft test-arm64 test-web test-package

# The quick loop for a person changing code: the first leg of make test.
check: test-normal

# GCC's Release build and the suite.

test-normal: deps-test
	cmake -S . -B $(BUILD)-test -DCMAKE_BUILD_TYPE=Release -DSOLIDS_TESTS=ON -DSOLIDS_WERROR=ON >/dev/null
	cmake --build $(BUILD)-test -j $(JOBS)
	cd $(BUILD)-test && ctest --output-on-failure -j $(JOBS)

# The suite built with AddressSanitizer and UndefinedBehaviorSanitizer, where
# any report fails its test.
test-asan: deps-test
	cmake -S . -B $(BUILD)-asan -DSOLIDS_TESTS=ON -DSOLIDS_WERROR=ON -DSOLIDS_SANITIZE=ON >/dev/null
	cmake --build $(BUILD)-asan -j $(JOBS)
	cd $(BUILD)-asan && $(SAN_ENV) ctest --output-on-failure -j $(JOBS)

# The suite built with clang, whose warnings and code generation differ from GCC's.
test-clang: deps-test
	cmake -S . -B $(BUILD)-clang -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DSOLIDS_TESTS=ON -DSOLIDS_WERROR=ON >/dev/null
	cmake --build $(BUILD)-clang -j $(JOBS)
	cd $(BUILD)-clang && ctest --output-on-failure -j $(JOBS)

# The suite with the program's arithmetic in our software extended format, as
# where long double is not the x87's, so every exact figure is checked through
# it; then its traces against the x87 build's (tools/compare-traces.sh).
test-soft: deps-test headless-x86
	cmake -S . -B $(BUILD)-soft -DSOLIDS_TESTS=ON -DSOLIDS_WERROR=ON -DSOLIDS_SOFT_EXTENDED=ON >/dev/null
	cmake --build $(BUILD)-soft -j $(JOBS)
	cd $(BUILD)-soft && ctest --output-on-failure -j $(JOBS)
	OTHER=soft JOBS=$(JOBS) tools/compare-traces.sh $(BUILD)-headless/solids $(BUILD)-soft/solids

# The x86-64 headless-only program whose traces the other builds must equal.
headless-x86: deps-run
	cmake -S . -B $(BUILD)-headless -DSOLIDS_HEADLESS_ONLY=ON -DSOLIDS_TESTS=OFF -DSOLIDS_WERROR=ON >/dev/null
	cmake --build $(BUILD)-headless -j $(JOBS) --target solids

# The headless-only build cross-compiled for 64-bit ARM and run under
# qemu-aarch64: its unit tests (the ones that need no display, SDL2, libpng or
# giflib), then its per-frame traces against those of the x86-64 build, bit for
# bit, over the suite's key scripts and seeded random and aimed ones
# (tools/compare-traces.sh).
test-arm64: deps-arm64 headless-x86
	cmake -S . -B $(BUILD)-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
	  -DSOLIDS_HEADLESS_ONLY=ON -DSOLIDS_TESTS=ON -DSOLIDS_WERROR=ON >/dev/null
	cmake --build $(BUILD)-arm64 -j $(JOBS)
	cd $(BUILD)-arm64 && ctest --output-on-failure -j $(JOBS)
	RUNNER="qemu-aarch64 -L /usr/aarch64-linux-gnu" OTHER=arm64 JOBS=$(JOBS) \
	  tools/compare-traces.sh $(BUILD)-headless/solids $(BUILD)-arm64/solids

# The Debian package of what make run builds, in $(BUILD): solids_VERSION_ARCH.deb.
package: build deps-package
	cmake --build $(BUILD) -j $(JOBS) --target solids solids_dist
	rm -f $(BUILD)/solids_*.deb
	cd $(BUILD) && cpack -G DEB

# The package's checks: the manual page, desktop entry and AppStream metadata
# linted; lintian with no errors (its warnings and notes shown); then installed
# with apt into a fresh Debian root of this machine's release, run there and
# purged again (tools/check-package.sh; needs root, and Debian's mirror).
test-package: package deps-package-test
	mandoc -T lint dist/solids.1
	desktop-file-validate dist/$(APP_ID).desktop
	appstreamcli validate --no-net dist/$(APP_ID).metainfo.xml
	lintian --fail-on error --display-info $(BUILD)/solids_*.deb
	tools/check-package.sh $(BUILD)/solids_*.deb $(BUILD)/solids

# The page for a web browser: the headless-only build with emscripten plus the
# web back-end, into $(BUILD)-web/site (index.html, page.js, solids.js,
# solids.wasm), and the node variant $(BUILD)-web/solids-node.js. The page's
# script is bundled by esbuild with the GIF encoder (npm, host/web's lock file).
web: deps-web
	npm ci --prefix host/web --no-audit --no-fund --loglevel=error
	$(WEB_ENV) emcmake cmake -S . -B $(BUILD)-web -DSOLIDS_HEADLESS_ONLY=ON -DSOLIDS_TESTS=OFF \
	  -DSOLIDS_WERROR=ON -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" >/dev/null
	$(WEB_ENV) cmake --build $(BUILD)-web -j $(JOBS)

# The page tested: the node variant's traces against the native program's, bit
# for bit, over the scripts of tools/compare-traces.sh; a frame's cost beside
# the native one (tools/web-frame-cost.sh); the browser test in Debian's
# chromium with playwright-core (tests/web, its lock file); and last, alone,
# the paced rate, which wants an otherwise idle machine.
test-web: deps-web-test web
	@# The native program to compare with: the suite's own build when make test
	@# has made it (brought up to date), else the plain one.
	@if [ -x $(BUILD)-test/solids ]; then cmake --build $(BUILD)-test -j $(JOBS) --target solids overlay_paint; \
	else $(MAKE) --no-print-directory build; fi
	npm ci --prefix tests/web --no-audit --no-fund --loglevel=error
	@native=$(BUILD)-test/solids; [ -x $$native ] || native=$(BUILD)/solids; set -e; \
	echo "RUNNER=node OTHER=wasm tools/compare-traces.sh $$native $(BUILD)-web/solids-node.js"; \
	RUNNER=node OTHER=wasm JOBS=$(JOBS) tools/compare-traces.sh $$native $(BUILD)-web/solids-node.js $(BUILD)-web/compare; \
	tools/web-frame-cost.sh $$native $(BUILD)-web/solids-node.js; \
	SOLIDS_SITE=$(BUILD)-web/site SOLIDS_NATIVE=$$native SOLIDS_NODE=$(BUILD)-web/solids-node.js \
	  SOLIDS_OVERLAY_PAINT=$$(dirname $$native)/tests/overlay_paint \
	  node --test --test-concurrency=1 tests/web/browser.test.mjs tests/web/pause.test.mjs tests/web/share.test.mjs \
	  tests/web/solid.test.mjs tests/web/models.test.mjs tests/web/phone.test.mjs
	SOLIDS_SITE=$(BUILD)-web/site node --test tests/web/rate.test.mjs

# libFuzzer (clang, ASan and UBSan): one target per input the program takes
# from outside (fuzz/CMakeLists.txt lists them), from its committed corpus,
# for a share each of FUZZ_SECONDS; new finds go to a scratch folder. A crash
# fails the run and leaves its input as $(BUILD)-fuzz/TARGET-crash-...
FUZZ_CMAKE := CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz -DSOLIDS_TESTS=OFF -DSOLIDS_FUZZ=ON \
              -DSOLIDS_SANITIZE=ON -DSOLIDS_WERROR=ON >/dev/null && \
              cmake --build $(BUILD)-fuzz -j $(JOBS) --target solids_fuzz_targets
fuzz: deps-test
	$(FUZZ_CMAKE)
	$(SAN_ENV) fuzz/run.sh short $(BUILD)-fuzz $(FUZZ_SECONDS)

# A campaign: each target for FUZZ_SECONDS (say 3600), FUZZ_JOBS at once;
# the finds that reach new code are merged into fuzz/corpus/ to be committed.
fuzz-long: deps-test
	$(FUZZ_CMAKE)
	$(SAN_ENV) fuzz/run.sh long $(BUILD)-fuzz $(FUZZ_SECONDS) $(FUZZ_JOBS)

# The targets built with clang's source coverage, run once over the committed
# corpora: the share of each reader's lines they reach.
fuzz-coverage: deps-fuzz-coverage
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz-coverage -DSOLIDS_TESTS=OFF -DSOLIDS_FUZZ=ON \
	  -DSOLIDS_WERROR=ON -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" \
	  -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" >/dev/null
	cmake --build $(BUILD)-fuzz-coverage -j $(JOBS) --target solids_fuzz_targets
	fuzz/run.sh coverage $(BUILD)-fuzz-coverage

# The benchmarks run on one core (the last this process may use), so that
# moving between cores adds nothing to their times.
bench: deps-bench
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DSOLIDS_TESTS=OFF -DSOLIDS_BENCH=ON >/dev/null
	cmake --build $(BUILD)-bench -j $(JOBS) --target solids_bench solids_model_bench solids_depth_bench
	@cpu=$$(taskset -pc $$$$ 2>/dev/null | sed 's/.*[ ,-]//'); \
	if [ -n "$$cpu" ]; then pin="taskset -c $$cpu"; else pin=""; fi; \
	json="--benchmark_out_format=json --benchmark_out=$(BUILD)-bench"; \
	echo "$$pin ./$(BUILD)-bench/bench/solids_bench $(ARGS)"; \
	$$pin ./$(BUILD)-bench/bench/solids_bench $$json/solids_bench.json $(ARGS) && \
	echo "$$pin ./$(BUILD)-bench/bench/solids_model_bench" && \
	$$pin ./$(BUILD)-bench/bench/solids_model_bench && \
	echo "$$pin ./$(BUILD)-bench/bench/solids_depth_bench" && \
	$$pin ./$(BUILD)-bench/bench/solids_depth_bench $$json/solids_depth_bench.json && \
	python3 tools/bench-docs.py $${cpu:+--pinned $$cpu} docs/benchmarks.md \
	  $(BUILD)-bench/solids_bench.json $(BUILD)-bench/solids_depth_bench.json
	cmake --build $(BUILD)-bench -j $(JOBS) --target solids_bench_soft
	@cpu=$$(taskset -pc $$$$ 2>/dev/null | sed 's/.*[ ,-]//'); \
	$${cpu:+taskset -c $$cpu} bench/extended_frames.sh $(BUILD)-bench 3
	cmake --build $(BUILD)-bench -j $(JOBS) --target solids_terminal_cost
	./$(BUILD)-bench/bench/solids_terminal_cost
	cmake --build $(BUILD)-bench -j $(JOBS) --target solids_window_cost
	./$(BUILD)-bench/bench/solids_window_cost

# clang-format with the repository's .clang-format, over every tracked source.
format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

format-check:
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')

# Every build folder of the targets above.
clean:
	rm -rf $(BUILD) $(BUILD)-test $(BUILD)-bench $(BUILD)-asan $(BUILD)-clang $(BUILD)-fuzz $(BUILD)-fuzz-coverage $(BUILD)-soft $(BUILD)-headless $(BUILD)-arm64 $(BUILD)-web
