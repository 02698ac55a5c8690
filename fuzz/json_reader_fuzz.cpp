// The JSON reader every JSON input goes through: arbitrary text, then every reading of the
// members that the record readers ask for.
#include <string>

#include "codec/json_reader.hpp"
#include "support/fuzz_input.hpp"

namespace {

// Keys as hosts send them, and the short ones a fuzzer finds first.
const char* const Keys[] = {"PLU", "Name", "Price", "Code", "Unit", "Table", "Values", "Text", "a", "b", ""};

void ReadEverything(const kalto::JsonObject& o) {
    for (const char* key : Keys) {
        (void)o.Has(key);
        (void)o.HasArray(key);
        (void)o.GetInteger(key);
        (void)o.GetNumber(key);
        (void)o.GetTruth(key);
        (void)o.GetText(key);
        // Within an array, one past its end and far beyond it.
        for (std::size_t i = 0; i < 64; ++i) {
            (void)o.GetArrayNumber(key, i);
            (void)o.GetArrayTruth(key, i);
        }
        (void)o.GetArrayNumber(key, static_cast<std::size_t>(-1));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kalto::fuzz::FuzzInput input(data, size);
    kalto::JsonObjectArray document;
    (void)document.Parse(input.RestAsText());
    for (std::size_t i = 0; i <= document.Size() && i < 16; ++i) ReadEverything(document.Element(i));
    // The zero-terminated form hosts pass: the text stops at its first zero byte.
    const std::string terminated(input.RestAsText());
    kalto::JsonObjectArray again;
    (void)again.Parse(terminated.c_str());
    return 0;
}
