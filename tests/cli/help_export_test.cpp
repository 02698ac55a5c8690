// The manual page and the completion scripts, made by the built program from its own help, and
// what the installed package holds: `man kalto`, completion in bash, `kalto demo` from the
// installed sample files, from a folder that is not the source tree.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/binary_run.hpp"
#include "cli/run_cli.hpp"
#include "cli/temp_file.hpp"

namespace kalto::test {
namespace {

// A shell command line's output (stdout and stderr) and exit code.
BinaryRun Shell(const std::string& script, const std::map<std::string, std::string>& env = {},
                const std::string& shell = "/bin/sh") {
    // The whole script is the single argument after -c, so quotes, redirections and && are left
    // for the shell to read. The tests splice paths into it between single quotes, so a path that
    // holds a single quote would break the command.
    return KaltoProcess({"-c", script}, env, "", shell).Wait();
}

TEST(KaltoManual, ThePageHasASectionForEveryCommandAndManShowsIt) {
    const std::string page = testing::TempDir() + "kalto.1";
    const BinaryRun made = RunKaltoBinary({"help", "--man"});
    ASSERT_EQ(made.code, 0) << made.err;
    WriteTemp("kalto.1", made.out);
    // rfind with start position 0 can match at the very beginning alone, so this is a "starts
    // with" check: a stray line ahead of .TH fails it.
    EXPECT_EQ(made.out.rfind(".TH KALTO 1 ", 0), 0u);
    // In the page a hyphen of an option is written \- and bold starts with \fB, so the C++
    // literals double each backslash.
    for (const char* section : {".SS \"kalto plu push\"", ".SS \"kalto fleet pull sales\"", ".SS \"kalto capture summary\"",
                                "\\fB\\-\\-codepage NAME\\fR", "\\fB\\-\\-separator C\\fR", ".SH FILES"})
        EXPECT_NE(made.out.find(section), std::string::npos) << section;
    // MANPAGER=cat keeps man from waiting in a pager. The 2>&1 matters: --warnings reports on
    // stderr, and the search for "warning" below reads shown.out.
    const BinaryRun shown = Shell("MANPAGER=cat MANWIDTH=80 man --warnings -l '" + page + "' 2>&1");
    EXPECT_EQ(shown.code, 0) << shown.out;
    EXPECT_NE(shown.out.find("kalto plu push"), std::string::npos) << shown.out;
    EXPECT_EQ(shown.out.find("warning"), std::string::npos) << shown.out;
}

TEST(KaltoManual, BashCompletesCommandsAndOptionsWhereTheyStand) {
    const BinaryRun made = RunKaltoBinary({"help", "--completion", "bash"});
    ASSERT_EQ(made.code, 0) << made.err;
    const std::string script = WriteTemp("kalto.bash", made.out);
    const struct Case {
        std::string words;
        // Index of the word being completed, counted from kalto as 0: in "kalto --sim plu push
        // items.csv --ver" the word --ver is 5.
        int current;
        std::string expected;
    } cases[] = {
        {"kalto pl", 1, "plu"},
        {"kalto plu p", 2, "push pull"},
        {"kalto --sim plu push items.csv --ver", 5, "--verify --version --verbose"},
        {"kalto fleet pull --scales s.txt sa", 5, "sales"},
        {"kalto hotkeys push k.csv --mer", 4, "--merge"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        // Does by hand what bash does on Tab: fill COMP_WORDS and COMP_CWORD, call the function,
        // read COMPREPLY. "${COMPREPLY[*]}" joins the candidates with blanks, so their order
        // counts too. Arrays need bash, hence not the default /bin/sh.
        const BinaryRun r = Shell(". '" + script + "'; COMP_WORDS=(" + c.words +
                                      "); COMP_CWORD=" + std::to_string(c.current) + "; _kalto; echo \"${COMPREPLY[*]}\"",
                                  {}, "/bin/bash");
        EXPECT_EQ(r.out, c.expected + "\n") << r.err;
    }
    for (const char* shell : {"zsh", "powershell"}) {
        const BinaryRun other = RunKaltoBinary({"help", "--completion", shell});
        EXPECT_EQ(other.code, 0);
        EXPECT_NE(other.out.find("push pull clear"), std::string::npos) << other.out;
    }
    EXPECT_EQ(RunKaltoBinary({"help", "--completion", "fish"}).code, 2);
}

// What `cmake --install` lays out for the packages, run from a folder of its own.
TEST(KaltoManual, TheInstalledToolsHoldTheirPageTheirCompletionAndTheDemosFiles) {
    const std::string prefix = testing::TempDir() + "kalto-install";
    // Files left by an earlier run would satisfy the existence checks below even if the install no
    // longer wrote them.
    std::filesystem::remove_all(prefix);
    for (const char* component : {"runtime", "tools"}) {
        const BinaryRun r = Shell(std::string("'") + KALTO_CMAKE_COMMAND + "' --install '" + KALTO_BUILD_DIR +
                                  "' --prefix '" + prefix + "' --component " + component + " 2>&1");
        ASSERT_EQ(r.code, 0) << r.out;
    }
    // The library's folder is looked up in the installed tree, not assumed, and becomes
    // LD_LIBRARY_PATH for the demo.
    std::string libraries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(prefix))
        if (entry.path().filename() == "libkaltodrv.so.1") libraries = entry.path().parent_path().string();
    ASSERT_FALSE(libraries.empty());
    for (const char* file :
         {"share/man/man1/kalto.1", "share/bash-completion/completions/kalto", "share/zsh/vendor-completions/_kalto",
          "share/kalto/completion/kalto.ps1", "share/kalto/examples/items.json", "share/doc/kalto-tools/FILES.md",
          "share/doc/kalto-tools/OPERATORS.md"})
        EXPECT_TRUE(std::filesystem::exists(prefix + "/" + file)) << file;
    // A fresh, empty folder as working directory: a demo that looked for its sample files relative
    // to where it is started would fail here.
    const std::string elsewhere = testing::TempDir() + "kalto-elsewhere";
    std::filesystem::remove_all(elsewhere);
    std::filesystem::create_directories(elsewhere);
    const BinaryRun demo = Shell("cd '" + elsewhere + "' && LD_LIBRARY_PATH='" + libraries + "' '" + prefix +
                                     "/bin/kalto' demo 2>&1",
                                 {{"KALTO_CONFIG", "/dev/null"}});
    EXPECT_EQ(demo.code, 0) << demo.out;
    EXPECT_NE(demo.out.find("The whole session succeeded."), std::string::npos) << demo.out;
    // MANPATH limits the lookup to the installed tree, so a kalto page already on the machine
    // cannot pass for this one.
    const BinaryRun man = Shell("MANPAGER=cat MANPATH='" + prefix + "/share/man' man kalto 2>&1");
    EXPECT_EQ(man.code, 0) << man.out;
    EXPECT_NE(man.out.find("kalto fleet push"), std::string::npos) << man.out;
}

}  // namespace
}  // namespace kalto::test
