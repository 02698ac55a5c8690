#pragma once
// `kalto agent --check` and `kalto hq --check`: a configuration tried before it is put to work.
// One line per check, "ok" or "FAIL" and what was seen: the configuration reads; every secret
// (broker password, keys) is readable, private (no access for group or others) and keys are
// long enough; the certificate authority file reads; the agent's outbox folder is writable;
// the broker answers as the configuration reaches it (with the reason when it does not).
// The broker check logs in with a client id of its own, so a running agent or collector is
// not disturbed.
#include <ostream>
#include <string>

namespace kalto::chain {

// Exit codes: 0 all ok, 3 a file or setting is wrong, 4 the broker did not take the connection.
int CheckAgentConfig(const std::string& configPath, std::ostream& out);
int CheckHqConfig(const std::string& configPath, std::ostream& out);

}  // namespace kalto::chain
