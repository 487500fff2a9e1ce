// scripts/run, the first command a new user types: it installs what the
// build needs, builds both programs, says so in one line while it builds, and
// starts quivox with the arguments given. Run here over a copy of the script
// in a scratch tree, with a cmake that only writes down what it was asked to
// do and a .ci/install-deps that only says what it was asked for, so that the
// test never builds the tree it runs from nor installs anything.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/shell_runner.h"
#include "tests/support/temp_dir.h"

namespace {

// A stand-in for cmake: notes its arguments, talks as a build does, and
// fails a build when STUB_BUILD_FAILS is set.
const char* const FAKE_CMAKE =
    "#!/bin/sh\n"
    "echo \"$*\" >> \"$STUB_LOG\"\n"
    "echo '[ 50%] Building CXX object control/CMakeFiles/quivox.dir/main.cpp.o'\n"
    "echo 'a compiler note' >&2\n"
    "case \"$1\" in --build) if [ -n \"$STUB_BUILD_FAILS\" ]; then\n"
    "  echo 'main.cpp:1: error: broken' >&2; exit 2; fi;; esac\n";

const char* const FAKE_QUIVOX = "#!/bin/sh\necho \"quivox ran with: $*\"\n";

// A stand-in for the set-up: notes its arguments and, when STUB_DEPS_FAIL is
// set, fails as it does where it may not install.
const char* const FAKE_INSTALL_DEPS =
    "echo \"install-deps $*\" >> \"$STUB_LOG\"\n"
    "if [ -n \"$STUB_DEPS_FAIL\" ]; then\n"
    "  echo 'scripts/run: missing cmake; install them with: sudo bash .ci/install-deps build' >&2\n"
    "  exit 1\nfi\n";

void write_script(const std::string& path, const char* content) {
    write_file(path, content);
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
}

class RunScript : public testing::Test {
protected:
    void SetUp() override {
        for (const char* sub : {"scripts", ".ci", "build", "build/control", "bin"}) {
            ASSERT_EQ(mkdir(dir.file(sub).c_str(), 0755), 0);
        }
        write_file(dir.file("scripts/run"), read_file(QUIVOX_SOURCE_DIR "/scripts/run"));
        ASSERT_EQ(chmod(dir.file("scripts/run").c_str(), 0755), 0);
        write_script(dir.file("bin/cmake"), FAKE_CMAKE);
        write_file(dir.file(".ci/install-deps"), FAKE_INSTALL_DEPS);
        write_script(dir.file("build/control/quivox"), FAKE_QUIVOX);
    }
    ProgramRun run(const std::string& settings) {
        ProgramOptions options;
        options.cwd = dir.path();
        options.timeout_ms = 10000;
        return run_shell(
            settings +
                " STUB_LOG=\"$1/cmake.log\" PATH=\"$1/bin:$PATH\" \"$1/scripts/run\" -speed 7",
            {dir.path()}, options);
    }

    TempDir dir;
};

TEST_F(RunScript, BuildsBothProgramsSayingSoInOneLine) {
    const ProgramRun r = run("");
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err,
              "scripts/run: building quivox and quivox-ir in " + dir.path() + "/build ...\n");
    EXPECT_EQ(r.out, "quivox ran with: -speed 7\n");
    const std::string log = read_file(dir.file("cmake.log"));
    // The set-up first, for the build alone.
    EXPECT_EQ(log.rfind("install-deps --for scripts/run build\n", 0), 0u) << log;
    const size_t build = log.find("--build " + dir.path() + "/build");
    ASSERT_NE(build, std::string::npos) << log;
    const std::string build_line = log.substr(build, log.find('\n', build) - build);
    EXPECT_NE(build_line.find("--target quivox quivox-ir"), std::string::npos) << build_line;
}

// A failed build shows its own output, so that the error can be read, and
// starts nothing.
TEST_F(RunScript, AFailedBuildShowsItsOutputAndStartsNothing) {
    const ProgramRun r = run("STUB_BUILD_FAILS=1");
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("main.cpp:1: error: broken"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("scripts/run: the build failed\n"), std::string::npos) << r.err;
}

// Where what the build needs cannot be installed, the set-up's one line is
// all that is said, and nothing is built or started.
TEST_F(RunScript, StopsWhenTheSetUpFails) {
    const ProgramRun r = run("STUB_DEPS_FAIL=1");
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "scripts/run: missing cmake; install them with: sudo bash .ci/install-deps build\n");
    EXPECT_EQ(read_file(dir.file("cmake.log")), "install-deps --for scripts/run build\n");
}

}  // namespace
