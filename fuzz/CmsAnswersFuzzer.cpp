// Every answer of a CMS server the client reads: file, folder and bundle
// rows and lists, and the pages of a long list (which join into one answer
// that the row readers read again).
#include "FuzzSupport.h"
#include "data/CmsListReader.h"
#include "data/CmsObjects.h"

using namespace Mirvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Mirvel::Fuzz::ForgetLogLines forget;
  Fuzz::TheWorld();
  const std::string_view text = Fuzz::Text(data, size);
  Data::ParseCMSFileObjectData(text);
  Data::ParseCmsFolderObjectData(text);
  Data::ParseCmsSingleFolderData(text);
  Data::ParseCmsAssetBundles(text);
  Data::ParseCmsAssetBundle(text);
  const auto files = Data::ParseCMSFileObjectList(text);

  // The same text as every page of a list: reading ends within the page bound.
  Data::Cms::ListPages pages;
  std::size_t taken = 0;
  while (pages.Take(text) == Data::Cms::ListPages::Step::NextPage) {
    ++taken;
    MIRVEL_FUZZ_CHECK(taken <= Data::Cms::ListPages::kMaxPages, "a list read past its page bound");
  }
  const auto joined = Data::ParseCMSFileObjectList(pages.Joined());
  if (files && taken == 0 && pages.Pages() == 1)
    MIRVEL_FUZZ_CHECK(joined && joined->size() <= files->size(), "one page joined into more rows than it holds");
  return 0;
}
