// Answers of the share-code service: a row's members are never empty texts.
#include "FuzzSupport.h"
#include "data/UserCodeShareHandler.h"

using namespace Mirvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Mirvel::Fuzz::ForgetLogLines forget;
  std::string list;
  const auto answer = Data::ReadUserCodeShareAnswer(std::string(Fuzz::Text(data, size)), &list);
  if (!answer || !*answer) return 0;
  const Data::UserCodeShareRow& row = **answer;
  MIRVEL_FUZZ_CHECK(!(row.uuid && row.uuid->empty()) && !(row.name && row.name->empty()), "an empty member");
  return 0;
}
