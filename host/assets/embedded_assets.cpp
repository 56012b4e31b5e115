/*
 * Maps request paths to compressed byte ranges linked in by generated code, and decompresses the
 * chosen range on every call. Nothing is cached, so each load pays for a full decompression.
 */
#include "assets/embedded_assets.h"

#include "assets/decompress.h"

namespace lumeno {

// Symbols laid down by the generated embedded_data.cpp.
#define LUMENO_ASSET(name) extern "C" const unsigned char lumeno_asset_##name[], lumeno_asset_##name##_end[];
// Each line declares the C-linkage start and end symbols of one asset. The bytes in [start, end)
// are its compressed document.
LUMENO_ASSET(index)
LUMENO_ASSET(launcher_css)
LUMENO_ASSET(launcher_js)
LUMENO_ASSET(i18n_js)
LUMENO_ASSET(home_quick_use)
LUMENO_ASSET(onboarding_workflow)
#undef LUMENO_ASSET

namespace {

struct EmbeddedAsset {
  const char* path;
  const char* content_type;
  const unsigned char* begin;
  const unsigned char* end;
};

// The start document is defined on its own so it can be both a table entry and the fallback for
// unknown paths.
const EmbeddedAsset kStartDocument{"/index.html", "text/html; charset=utf-8", lumeno_asset_index,
                                   lumeno_asset_index_end};

const EmbeddedAsset kAssets[] = {
    kStartDocument,
    {"/launcher.css", "text/css; charset=utf-8", lumeno_asset_launcher_css,
     lumeno_asset_launcher_css_end},
    {"/launcher", "text/javascript; charset=utf-8", lumeno_asset_launcher_js,
     lumeno_asset_launcher_js_end},
    {"/i18n", "text/javascript; charset=utf-8", lumeno_asset_i18n_js, lumeno_asset_i18n_js_end},
    {"/assets/home-quick-use.png", "image/png", lumeno_asset_home_quick_use,
     lumeno_asset_home_quick_use_end},
    {"/assets/onboarding-workflow.png", "image/png", lumeno_asset_onboarding_workflow,
     lumeno_asset_onboarding_workflow_end},
};

}  // namespace

Result<Asset> load_embedded_asset(const std::string& path) {
  // The match is exact and case-sensitive, so an unknown path, or one with a query such as
  // "/launcher?x", gets the start document.
  const EmbeddedAsset* chosen = &kStartDocument;
  for (const EmbeddedAsset& asset : kAssets) {
    if (path == asset.path) chosen = &asset;
  }
  Result<std::string> body = decompress_asset(chosen->begin, chosen->end);
  // The decoder's error is prefixed with the path, e.g. "decompress /launcher.css".
  if (!body.ok()) return prefixed(std::string("decompress ") + chosen->path, body.error());
  return Asset{chosen->content_type, std::move(body).value()};
}

}  // namespace lumeno
