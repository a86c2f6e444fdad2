# The two commands of the README, and the set-up they need on a fresh Debian machine.
#   make run    build and start the viewer
#   make test   build and run the whole suite (normal and sanitized builds)
#   make bench  build and run the benchmarks

BUILD     ?= build
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
ARGS      ?=
RUN_PKGS  := g++ cmake make pkg-config libsdl2-dev libpng-dev libgif-dev libcli11-dev
TEST_PKGS := $(RUN_PKGS) googletest libgtest-dev xvfb xauth xdotool x11-apps tmux clang libclang-rt-14-dev
BENCH_PKGS := $(RUN_PKGS) libbenchmark-dev libsdl2-gfx-dev

.PHONY: run test bench build deps-run deps-test deps-bench format format-check clean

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

deps-run:
	$(call ensure_packages,$(RUN_PKGS))

deps-test:
	$(call ensure_packages,$(TEST_PKGS))

deps-bench:
	$(call ensure_packages,$(BENCH_PKGS))

build: deps-run
	cmake -S . -B $(BUILD) -DSOLIDS_TESTS=OFF >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target solids

run: build
	./$(BUILD)/solids $(ARGS)

test: deps-test
	cmake -S . -B $(BUILD)-test -DSOLIDS_TESTS=ON >/dev/null
	cmake --build $(BUILD)-test -j $(JOBS)
	cd $(BUILD)-test && ctest --output-on-failure -j $(JOBS)

bench: deps-bench
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DSOLIDS_TESTS=OFF -DSOLIDS_BENCH=ON >/dev/null
	cmake --build $(BUILD)-bench -j $(JOBS)
	./$(BUILD)-bench/bench/solids_bench

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

format-check:
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(BUILD)-test $(BUILD)-bench $(BUILD)-asan $(BUILD)-fuzz
