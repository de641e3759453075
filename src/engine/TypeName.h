// Readable names of C++ types, as the app shows and hashes them: namespaces
// joined by "." ("Mirvel.General.AppStatus").
//
// Thread rules: safe from any thread.
#pragma once

#include <string>
#include <typeinfo>

namespace Mirvel::Engine {

std::string FullTypeName(const std::type_info& type);

}  // namespace Mirvel::Engine
