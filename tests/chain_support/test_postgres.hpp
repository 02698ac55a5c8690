#pragma once
// A PostgreSQL server of the test's own: a fresh cluster (initdb) in a temporary folder, the
// server listening only on a unix socket in that folder (no TCP port), trust logins there
// (the folder is the test's alone). Run as the "postgres" user when the test runs as root (the
// server refuses root). A server that cannot start is an error, never a skipped test. Stopped
// (and its folder removed unless the case failed) with the object; a crashed test takes it along.
#include <sys/types.h>

#include <string>

namespace kalto::test {

class TestPostgres {
public:
    // fsync off for speed when the test does not measure; on for the load figures.
    explicit TestPostgres(bool fsync = false);
    ~TestPostgres();
    TestPostgres(const TestPostgres&) = delete;
    TestPostgres& operator=(const TestPostgres&) = delete;

    // A URL for libpq: postgresql:///DB?host=FOLDER&user=kalto
    std::string Url(const std::string& database = "postgres") const;
    // Makes an empty database of that name.
    void CreateDatabase(const std::string& name);
    std::string Log() const;
    const std::string& Folder() const { return folder; }

private:
    std::string folder;
    pid_t pid = -1;
};

}  // namespace kalto::test
