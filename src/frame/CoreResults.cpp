/*
 * Maps each result to a string literal, so the returned view never dangles; a value cast from
 * outside the enum gives "Unknown".
 */
#include "frame/CoreResults.h"

namespace Mirvel::Core {

std::string_view ToString(Results results) {
  switch (results) {
    case Results::Success:
      return "Success";
    case Results::Failure:
      return "Failure";
    case Results::Pending:
      return "Pending";
  }
  return "Unknown";
}

}  // namespace Mirvel::Core
