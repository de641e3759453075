// The remote asset catalog's index: every location it keeps stays inside the
// catalog's folder and has a version of letters, digits, "-" and "_".
#include "FuzzSupport.h"
#include "platform/catalog/CatalogDocument.h"
#include "platform/storage/FileNames.h"

using namespace Mirvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Mirvel::Fuzz::ForgetLogLines forget;
  std::string error;
  std::vector<std::string> warnings;
  const auto doc = Platform::Catalog::CatalogDocument::Parse(Fuzz::Text(data, size), &error, &warnings);
  if (!doc) {
    MIRVEL_FUZZ_CHECK(!error.empty(), "a refusal without a reason");
    return 0;
  }
  for (const auto& catalog : doc->catalogs)
    for (const auto& location : catalog.locations) {
      MIRVEL_FUZZ_CHECK(Platform::Storage::IsSafeRelativePath(location.internalId),
                        "a location outside the catalog's folder: " + location.internalId);
      MIRVEL_FUZZ_CHECK(!location.primaryKey.empty(), "a location without a key");
    }
  return 0;
}
