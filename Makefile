# The two commands of the README. Each installs what is missing, configures
# once and builds incrementally.
BUILD    ?= build
JOBS     ?= $(shell nproc)
PACKAGES := build-essential cmake ninja-build pkg-config qt6-base-dev qt6-webengine-dev \
            libcurl4-openssl-dev zlib1g-dev libbrotli-dev libsqlite3-dev libgtest-dev \
            libgmock-dev libbenchmark-dev libxtst-dev libx11-dev libxres-dev libssl-dev xvfb xauth openbox \
            clang libclang-rt-14-dev libpcre2-dev libxml2-dev
SUDO     := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: run test fuzz tsan deps configure build bench clean

deps:
	@missing=$$(for p in $(PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) apt-get update && $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing; \
	fi

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/app/morvane

# The X11 tests get an X server of their own, so nothing the other tests do in
# parallel can reach it. Every test case is a process of its own: without
# -noreset the server resets whenever the last one leaves, and a program
# connecting just then is refused.
XVFB := xvfb-run -a -s "-screen 0 1280x1024x24 -noreset"
test: build fuzz
	cd $(BUILD) && $(XVFB) ctest --output-on-failure -j $(JOBS) -LE x11
	cd $(BUILD) && $(XVFB) ctest --output-on-failure -L x11

# The fuzz targets need clang's libFuzzer; their own sanitized build runs each
# for a bounded number of inputs.
fuzz: deps
	@[ -f $(BUILD)-fuzz/build.ninja ] || cmake -S . -B $(BUILD)-fuzz -G Ninja \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DMORVANE_TESTS=OFF -DMORVANE_FUZZ=ON
	cmake --build $(BUILD)-fuzz -j $(JOBS)
	cd $(BUILD)-fuzz && ctest --output-on-failure -j $(JOBS) -L fuzz

# ThreadSanitizer over the check threads and the HTTP client they stand on.
# Not part of `make test`: Debian's Qt is not sanitized, so what the run can
# see of Qt's hand-offs depends on timing (see .ci/tsan.supp).
TSAN_OPTS := suppressions=$(CURDIR)/.ci/tsan.supp second_deadlock_stack=1
TSAN_ENV  := QT_QPA_PLATFORM=offscreen NO_PROXY=127.0.0.1,localhost no_proxy=127.0.0.1,localhost \
             http_proxy= https_proxy= HTTP_PROXY= HTTPS_PROXY= MORVANE_SOURCE_DIR=$(CURDIR)
tsan: deps
	@[ -f $(BUILD)-tsan/build.ninja ] || cmake -S . -B $(BUILD)-tsan -G Ninja \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS=-fsanitize=thread \
	  -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
	cmake --build $(BUILD)-tsan -j $(JOBS) --target checking_tests web_tests platform_tests qvedge
	cd $(BUILD)-tsan && env $(TSAN_ENV) TSAN_OPTIONS="$(TSAN_OPTS)" \
	  ./tests/checking/checking_tests --gtest_color=no --gtest_filter='-*RealHelper*'
	# The real helper's web engine races inside its own unsanitized libraries,
	# on threads of its own: their memory calls are not checked there.
	cd $(BUILD)-tsan && env $(TSAN_ENV) TSAN_OPTIONS="$(TSAN_OPTS) ignore_noninstrumented_modules=1" \
	  ./tests/checking/checking_tests --gtest_color=no --gtest_filter='*RealHelper*'
	cd $(BUILD)-tsan && env $(TSAN_ENV) TSAN_OPTIONS="$(TSAN_OPTS)" \
	  ./tests/web/web_tests --gtest_color=no --gtest_filter='WinInet*'
	cd $(BUILD)-tsan && env $(TSAN_ENV) TSAN_OPTIONS="$(TSAN_OPTS)" \
	  ./tests/platform/platform_tests --gtest_color=no --gtest_filter='Inet*'

bench: deps
	cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVANE_TESTS=OFF -DMORVANE_BENCH=ON
	cmake --build $(BUILD)-bench -j $(JOBS)

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-fuzz $(BUILD)-tsan
