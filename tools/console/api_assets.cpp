// The pages: the server's first page at /, every other file at /assets/NAME, all from the binary.
#include "tools/console/assets.hpp"
#include "tools/console/web_server.hpp"

namespace kalto::console {
namespace {

void SendAsset(httplib::Response& response, const std::string& name) {
    const Asset* asset = FindAsset(name);
    if (!asset) return SendError(response, 404, "not found");
    response.set_content(reinterpret_cast<const char*>(asset->data), asset->size, asset->type);
}

}  // namespace

void AddAssetRoutes(httplib::Server& server, const std::string& index) {
    server.Get("/", [index](const httplib::Request&, httplib::Response& response) { SendAsset(response, index); });
    // Names of letters, digits, '.', '-' and '_' only: no folders, nothing from the disk.
    server.Get(R"(/assets/([A-Za-z0-9_\-]+(\.[A-Za-z0-9]+)+))",
               [](const httplib::Request& request, httplib::Response& response) {
                   SendAsset(response, request.matches[1].str());
               });
}

}  // namespace kalto::console
