// Every kalto of the CLI suite (in-process or as a child) keeps its sales journal in the test's
// own folder, never in the user's data folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

struct JournalInTestFolder : testing::Environment {
    void SetUp() override {
        const std::string path = testing::TempDir() + "sales-journal.db";
#ifdef _WIN32
        _putenv_s("KALTO_SALES_JOURNAL", path.c_str());
#else
        setenv("KALTO_SALES_JOURNAL", path.c_str(), 1);
#endif
    }
};

[[maybe_unused]] testing::Environment* const journalEnvironment = testing::AddGlobalTestEnvironment(new JournalInTestFolder);

}  // namespace
