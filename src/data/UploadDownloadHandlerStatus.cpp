/*
 * Gives statuses a text for log lines and decides which of them move a request on to another
 * source.
 */
#include "data/UploadDownloadHandlerStatus.h"

namespace Mirvel::Data {

std::string UploadDownloadHandlerStatusName(UploadDownloadHandlerStatus status) {
  switch (status) {
    case UploadDownloadHandlerStatus::Success: return "Success";
    case UploadDownloadHandlerStatus::GenericError: return "GenericError";
    case UploadDownloadHandlerStatus::NotFound: return "NotFound";
    case UploadDownloadHandlerStatus::ParameterError: return "ParameterError";
    case UploadDownloadHandlerStatus::PermissionDenied: return "PermissionDenied";
    case UploadDownloadHandlerStatus::ConnectionError: return "ConnectionError";
    case UploadDownloadHandlerStatus::OutOfMemory: return "OutOfMemory";
    case UploadDownloadHandlerStatus::OutOfDiskSpace: return "OutOfDiskSpace";
    case UploadDownloadHandlerStatus::Timeout: return "Timeout";
    case UploadDownloadHandlerStatus::UnsupportedFileType: return "UnsupportedFileType";
    case UploadDownloadHandlerStatus::DataProcessingError: return "DataProcessingError";
  }
  // Reached only by a number cast from outside the enumeration: 42 gives "42".
  return std::to_string(static_cast<std::int32_t>(status));
}

// Loads and listings both branch on this, so a status added here changes both. Success is not
// included: a source that reports it through its failure callback ends the request.
bool PassesToNextHandler(UploadDownloadHandlerStatus status) {
  return status == UploadDownloadHandlerStatus::NotFound || status == UploadDownloadHandlerStatus::ParameterError;
}

}  // namespace Mirvel::Data
