#pragma once
// A store's wall-clock time ("effective Monday 06:00" where the store is) as UTC.
#include <optional>
#include <string>

namespace kalto::chain {

// "YYYY-MM-DD hh:mm" (or with a T) in the time zone `zone` (an IANA name such as
// "Europe/Berlin"; empty: the head office's own) as "YYYY-MM-DDThh:mm:ssZ". Nothing for a text
// of another form or a zone this system does not know.
std::optional<std::string> LocalToUtc(const std::string& local, const std::string& zone);

}  // namespace kalto::chain
