/*
 * Gives the cloud value types their small behaviour: building errors, naming error codes, and
 * testing or applying a metadata change.
 */
#include "platform/cloud/CloudTypes.h"

namespace Mirvel::Platform::Cloud {

CloudError CloudError::Make(CloudErrorCode code, std::string message) {
  CloudError error;
  error.code = code;
  error.message = std::move(message);
  // The codes without a line here keep httpStatus 0, so a status of 0 does not mean success; Ok()
  // looks at the code.
  if (code == CloudErrorCode::NotFound) error.httpStatus = 404;
  if (code == CloudErrorCode::Unauthorized) error.httpStatus = 401;
  if (code == CloudErrorCode::Conflict) error.httpStatus = 409;
  return error;
}

const char* CloudErrorCodeName(CloudErrorCode code) {
  switch (code) {
    case CloudErrorCode::None: return "None";
    case CloudErrorCode::NotFound: return "NotFound";
    case CloudErrorCode::Unauthorized: return "Unauthorized";
    case CloudErrorCode::InvalidArgument: return "InvalidArgument";
    case CloudErrorCode::Cancelled: return "Cancelled";
    case CloudErrorCode::Network: return "Network";
    case CloudErrorCode::Io: return "Io";
    case CloudErrorCode::Unavailable: return "Unavailable";
    case CloudErrorCode::Conflict: return "Conflict";
  }
  // Reached by a value that is no enumerator, such as one cast from an integer.
  return "Unknown";
}

// A field set to an empty string still counts as a change, because the optionals are tested and
// not their text.
bool CloudMetadataChange::Empty() const {
  return !contentType && !cacheControl && !contentDisposition && !contentEncoding && !contentLanguage &&
         custom.empty();
}

void CloudMetadataChange::ApplyTo(CloudObjectMetadata& metadata) const {
  if (contentType) metadata.contentType = *contentType;
  if (cacheControl) metadata.cacheControl = *cacheControl;
  if (contentDisposition) metadata.contentDisposition = *contentDisposition;
  if (contentEncoding) metadata.contentEncoding = *contentEncoding;
  if (contentLanguage) metadata.contentLanguage = *contentLanguage;
  // Custom keys are merged: {a:1, b:2} changed by {b:3} gives {a:1, b:3}, so a change cannot
  // remove a key.
  for (const auto& [key, value] : custom) metadata.custom[key] = value;
}

}  // namespace Mirvel::Platform::Cloud
