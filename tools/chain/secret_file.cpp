/*
 * Reads one line as a secret and ignores what follows it.
 */
#include "tools/chain/secret_file.hpp"

#include <fstream>

#include "tools/chain/chain_error.hpp"

namespace kalto::chain {

std::string ReadSecretFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ChainError("cannot read the secret file " + path);
    std::string line;
    std::getline(in, line);
    // Binary mode can leave the CR in the line, where it would become part of the secret.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) throw ChainError("the secret file " + path + " is empty");
    return line;
}

}  // namespace kalto::chain
