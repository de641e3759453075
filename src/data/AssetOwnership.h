// AssetOwnership: whose a listed asset is, for deciding who may delete it
// and whose folder the asset list shows. An asset belongs to the user whose
// e-mail folder it lies in (a whole path segment equal to the e-mail) or who
// uploaded it (createdBy). E-mails compare whole, ignoring ASCII case, so one
// address never matches another that merely contains it.
// Thread rules: pure functions.
#pragma once

#include <string>
#include <string_view>

namespace Mirvel::Data {

struct AssetListEntry;

// The first path segment that holds "@" (a user's e-mail folder); empty when none.
std::string RootUserFolder(std::string_view path);
// Same e-mail, ignoring ASCII case; an empty e-mail matches nothing.
bool SameEmail(std::string_view a, std::string_view b);
bool IsAssetOwnedBy(const AssetListEntry& asset, std::string_view email);

}  // namespace Mirvel::Data
