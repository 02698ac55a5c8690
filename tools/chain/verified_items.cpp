/*
 * Keeps one row per scale in an SQLite table, with the items held as JSON text in a single column.
 * The constructor makes the table before the other methods prepare statements on it. Save writes
 * the row, Load reads it back, and after Forget a Load finds nothing until the next Save.
 */
#include "tools/chain/verified_items.hpp"

#include "tools/chain/chain_error.hpp"

namespace kalto::chain {

namespace {
const char* const Role = "verified items";
}

VerifiedItems::VerifiedItems(const std::string& path) : file(path, Role) {
    file.Exec(
        "CREATE TABLE IF NOT EXISTS verified_items (scale TEXT PRIMARY KEY, job TEXT NOT NULL, at TEXT NOT NULL, "
        "full INTEGER NOT NULL, items TEXT NOT NULL)");
}

std::optional<ScaleItems> VerifiedItems::Load(const std::string& scale) {
    SqliteStatement s(file.Handle(), "SELECT job, at, full, items FROM verified_items WHERE scale = ?", Role);
    s.Bind(1, scale);
    if (!s.Step()) return std::nullopt;
    ScaleItems out;
    out.job = s.Text(0);
    out.at = s.Text(1);
    out.full = s.Integer(2) != 0;
    // The false turns parse exceptions off: broken text gives a discarded value, which is not an
    // array and so ends in the test below.
    out.items = nlohmann::json::parse(s.Text(3), nullptr, false);
    // A state that cannot be read is no state: the next push is a full one.
    if (!out.items.is_array()) return std::nullopt;
    return out;
}

// Deleting a scale that has no row is no error, so this can be called without a Load first.
void VerifiedItems::Forget(const std::string& scale) {
    SqliteStatement s(file.Handle(), "DELETE FROM verified_items WHERE scale = ?", Role);
    s.Bind(1, scale);
    s.Step();
}

// The scale is the primary key, so a second save overwrites the other four columns and adds no
// row.
void VerifiedItems::Save(const std::string& scale, const ScaleItems& state) {
    SqliteStatement s(file.Handle(),
                      "INSERT INTO verified_items (scale, job, at, full, items) VALUES (?, ?, ?, ?, ?) "
                      "ON CONFLICT(scale) DO UPDATE SET job = excluded.job, at = excluded.at, full = excluded.full, "
                      "items = excluded.items",
                      Role);
    s.Bind(1, scale).Bind(2, state.job).Bind(3, state.at).Bind(4, int64_t{state.full ? 1 : 0}).Bind(5, state.items.dump());
    s.Step();
}

}  // namespace kalto::chain
