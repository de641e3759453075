// The copy-database tool's login list from the cloud: any text is either
// refused or gives logins that are each one safe account folder name, and
// what it gives writes out and reads back the same.
#include "FuzzSupport.h"
#include "platform/cloud/CloudPaths.h"
#include "screens/SettingsMaintenanceTools.h"

using namespace Mirvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Mirvel::Fuzz::ForgetLogLines forget;
  const std::optional<Screens::LoginList> list = Screens::LoginList::FromJson(std::string(Fuzz::Text(data, size)));
  if (!list) return 0;
  for (const std::string& login : list->logins)
    MIRVEL_FUZZ_CHECK(Platform::Cloud::IsUsableAccountEmail(login), "an offered login that is no account folder");
  const std::optional<Screens::LoginList> again = Screens::LoginList::FromJson(list->ToJson());
  MIRVEL_FUZZ_CHECK(again && again->logins == list->logins, "the list does not read back the same");
  return 0;
}
